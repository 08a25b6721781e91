#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What an NNTP reply means, how the GROUP line is put together and how the watch list's
// numbers read. No sockets here.
namespace kestrel::nntp {

// "200" (posting allowed) or "201" (no posting) in the first three bytes lets a check go on:
// the check only reads.
bool IsReady(std::string_view greeting);

// What a reply to "group <name>" says about that group.
struct GroupReply {
    enum class Kind {
        Range,       // "211 count low high group": the numbers below
        Refused,     // a 4xx or 5xx reply: no such group, or not for us
        Unreadable,  // a 211 whose numbers are no numbers or do not fit 63 bits
        NoAnswer,    // a line that answers no GROUP, or a 211 naming another group
    };
    Kind kind = Kind::NoAnswer;
    std::int64_t count = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// Read a reply (its line end, if any, included) to the GROUP command for group. The fields
// of a 211 are blank-separated; a 211 that names no group is taken for the one asked, a name
// is compared without regard to ASCII case, and text after the name is ignored.
GroupReply ReadGroupReply(std::string_view reply, std::string_view group);

// Whether a 211 brings articles past last: a group that is empty (count 0, or a high mark
// below its low mark) has nothing new.
bool HasNewArticles(const GroupReply& reply, std::int64_t last);

// A decimal number as the C library reads one: leading blanks, an optional sign, the leading
// digits (none: 0). Nothing when the number is outside the 64-bit range.
std::optional<std::int64_t> ParseNumber(std::string_view text);

// "group <name>\r\n"; false (out untouched) when the name holds CR, LF or a zero byte, which
// would end the line early and smuggle a command of the file's choosing to the server.
bool BuildGroupCommand(std::string_view name, std::string& out);

// Two group names alike but for ASCII case.
bool SameGroup(std::string_view a, std::string_view b);
}  // namespace kestrel::nntp
