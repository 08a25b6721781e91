#include "mail/MultiLineReply.h"

#include "mail/Pop3Reply.h"

namespace kestrel::pop3 {

std::size_t MultiLineReply::Feed(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size() && !Finished()) {
        const char c = bytes[used++];
        if (++m_taken > kMaxReply) {
            m_state = State::TooLong;
            break;
        }
        if (c == '\n') {
            EndLine();
            continue;
        }
        if (m_state == State::Status) {
            if (m_status.size() < kMaxStatus) m_status.push_back(c);
            continue;
        }
        // The first two bytes decide what a line is; the rest go straight to the body.
        if (m_lineStart.size() < 2 && !m_lineHasMore) {
            m_lineStart.push_back(c);
            if (m_lineStart.size() == 2 && m_lineStart != ".\r") {
                const std::string_view start = m_lineStart.front() == '.'
                                                   ? std::string_view(m_lineStart).substr(1)
                                                   : std::string_view(m_lineStart);
                if (m_body.size() + start.size() <= kMaxKept) m_body.append(start);
                m_lineHasMore = true;
            }
            continue;
        }
        if (m_body.size() < kMaxKept) m_body.push_back(c);
    }
    return used;
}

void MultiLineReply::EndLine() {
    if (m_state == State::Status) {
        if (!m_status.empty() && m_status.back() == '\r') m_status.pop_back();
        m_state = IsPositiveReply(m_status) ? State::Lines : State::Refused;
        return;
    }
    if (!m_lineHasMore) {
        // A line of at most two bytes: "." or ".\r" ends the reply (a bare LF is taken too).
        if (m_lineStart == "." || m_lineStart == ".\r") {
            m_state = State::Done;
            return;
        }
        std::string_view start = m_lineStart;
        if (start.starts_with('.')) start.remove_prefix(1);
        if (m_body.size() + start.size() <= kMaxKept) m_body.append(start);
    }
    // Lines end in CR LF in the body whatever the server used.
    if (!m_body.empty() && m_body.back() == '\r') m_body.pop_back();
    if (m_body.size() + 2 <= kMaxKept) m_body.append("\r\n");
    m_lineStart.clear();
    m_lineHasMore = false;
}

}  // namespace kestrel::pop3
