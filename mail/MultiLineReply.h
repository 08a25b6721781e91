#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::pop3 {

// One POP3 reply that may run to several lines, as TOP gives it: a status line, then on
// "+OK" the lines up to ".", each unstuffed of the "." put before a line that starts with one.
// Bytes may come in any pieces, and several replies back to back: Feed takes only what
// belongs to this one. What is kept stays bounded whatever the server sends: the status line
// to kMaxStatus bytes, the lines to kMaxKept bytes in all (the rest read and dropped), and a
// reply longer than kMaxReply is spoilt.
class MultiLineReply {
public:
    static constexpr std::size_t kMaxStatus = 1023;
    static constexpr std::size_t kMaxKept = 16 * 1024;
    static constexpr std::size_t kMaxReply = 1024 * 1024;

    enum class State { Status, Lines, Done, Refused, TooLong };

    // Take bytes; returns how many of them belong to this reply (all until it is finished).
    std::size_t Feed(std::string_view bytes);
    State CurrentState() const { return m_state; }
    bool Finished() const { return m_state != State::Status && m_state != State::Lines; }

    // The status line without its line end.
    const std::string& StatusLine() const { return m_status; }
    // The lines up to the ".", unstuffed, each ended by CR LF, cut at kMaxKept bytes.
    const std::string& Body() const { return m_body; }

private:
    void EndLine();

    State m_state = State::Status;
    std::string m_status;
    std::string m_body;
    // The start of the line being read, enough to tell "." and a stuffed dot from the rest.
    std::string m_lineStart;
    bool m_lineHasMore = false;
    std::size_t m_taken = 0;
};

}  // namespace kestrel::pop3
