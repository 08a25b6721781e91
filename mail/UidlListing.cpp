#include "mail/UidlListing.h"

#include "mail/Pop3Reply.h"

#include <algorithm>

namespace kestrel::pop3 {

void UidlListing::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (Finished()) return;
        if (c == '\n') {
            EndLine();
            continue;
        }
        if (m_state == State::Status) {
            if (m_line.size() < kMaxStatus) m_line.push_back(c);
        } else if (m_line.size() < kMaxLine) {
            m_line.push_back(c);
        } else {
            m_lineTooLong = true;
        }
    }
}

void UidlListing::EndLine() {
    // Lines end in CR LF; a bare LF is taken as well.
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    if (m_state == State::Status) {
        m_status = m_line;
        m_state = IsPositiveReply(m_status) ? State::Lines : State::Refused;
    } else if (m_lineTooLong) {
        m_state = State::Malformed;
    } else {
        ListingLine(m_line);
    }
    m_line.clear();
    m_lineTooLong = false;
}

void UidlListing::ListingLine(std::string_view line) {
    if (line == ".") {
        m_state = State::Done;
        return;
    }
    // A line that starts with "." has had one more put before it on the wire.
    if (!line.empty() && line[0] == '.') line.remove_prefix(1);

    std::size_t at = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    const std::size_t digits = at;
    while (at < line.size() && line[at] == ' ') ++at;
    if (digits == 0 || at == digits || at >= line.size()) {
        m_state = State::Malformed;
        return;
    }
    std::string_view uidl = line.substr(at);
    const std::size_t space = uidl.find(' ');
    if (space != std::string_view::npos) uidl = uidl.substr(0, space);
    if (uidl.empty() || uidl.size() > kMaxUidl) {
        m_state = State::Malformed;
        return;
    }
    if (m_uidls.size() >= kMaxMessages) {
        m_state = State::TooMany;
        m_uidls.clear();
        m_numbers.clear();
        return;
    }
    // A number too long for one is kept as 0, which no TOP is sent for.
    std::uint64_t number = 0;
    for (char c : line.substr(0, digits)) {
        number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(c - '0'),
                                         std::uint64_t{UINT32_MAX} + 1);
    }
    m_numbers.push_back(number > UINT32_MAX ? 0 : static_cast<std::uint32_t>(number));
    m_uidls.emplace_back(uidl);
}

}  // namespace kestrel::pop3
