/*
 * Reads NNTP replies and the watch list's numbers byte by byte, with no locale, and builds the
 * GROUP line. ReadGroupReply checks the reply's code, splits a 211 with NextField and reads its
 * numbers with ReadArticleNumber, which accepts plain digits only. ParseNumber is the looser,
 * signed reader. SameGroup is the one name comparison, used both in the reply check and for
 * duplicate groups.
 */
#include "news/NntpReply.h"

#include <limits>

#include "res/Text.h"
#include "res/TextsNews.h"

namespace kestrel::nntp {
namespace {

// Only space and tab separate fields; CR and LF are not blanks here.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII only: bytes outside A to Z, including those above 127, stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The next blank-separated field of rest (empty at the end), taken off rest.
std::string_view NextField(std::string_view& rest) {
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    std::size_t end = i;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    const std::string_view field = rest.substr(i, end - i);
    rest.remove_prefix(end);
    return field;
}

// An article number as a server sends it: digits only, at most 2^63 - 1.
bool ReadArticleNumber(std::string_view text, std::int64_t& out) {
    if (text.empty()) return false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        const int digit = c - '0';
        // The bound is tested before multiplying, so no step can overflow: from
        // 922337203685477580, digit 7 reaches the maximum and digit 8 is refused.
        if (value > (kMax - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

}  // namespace

bool IsReady(std::string_view greeting) {
    const std::string_view code = greeting.substr(0, 3);
    return code == "200" || code == "201";
}

std::optional<std::int64_t> ParseNumber(std::string_view text) {
    std::size_t i = 0;
    // Skips leading space, tab, LF, CR, VT and FF, the same set isspace takes in the C locale.
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Gathered as a magnitude below zero, where the 64-bit range reaches one further.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Division truncates toward zero, which makes the bound exact: from -922337203685477580,
        // digit 8 reaches the minimum and digit 9 is refused.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // For example, "9223372036854775808" gathers to the minimum, which has no positive
    // counterpart.
    if (value == kMin) return std::nullopt;
    return -value;
}

GroupReply ReadGroupReply(std::string_view reply, std::string_view group) {
    GroupReply result;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    // The code must be three digits followed by a blank or by nothing; "2110 ..." or "21 x" is
    // NoAnswer.
    if (reply.size() < 3 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || !IsDigit(reply[2]) ||
        (reply.size() > 3 && !IsBlank(reply[3]))) {
        return result;
    }
    if (reply[0] == '4' || reply[0] == '5') {
        result.kind = GroupReply::Kind::Refused;
        return result;
    }
    // Any other code, such as 200 or a 3xx, answers no GROUP.
    if (reply.substr(0, 3) != "211") return result;
    std::string_view rest = reply.substr(3);
    const std::string_view count = NextField(rest);
    const std::string_view low = NextField(rest);
    const std::string_view high = NextField(rest);
    const std::string_view name = NextField(rest);
    // The name is checked before the numbers, so a 211 for another group is NoAnswer even when its
    // numbers are unreadable.
    if (!name.empty() && !SameGroup(name, group)) return result;
    GroupReply range{GroupReply::Kind::Range};
    // For example, "211 3 10 12 misc.test" gives count 3, low 10 and high 12; a missing field or
    // "-1" makes the reply Unreadable.
    if (!ReadArticleNumber(count, range.count) || !ReadArticleNumber(low, range.low) ||
        !ReadArticleNumber(high, range.high)) {
        result.kind = GroupReply::Kind::Unreadable;
        return result;
    }
    return range;
}

bool HasNewArticles(const GroupReply& reply, std::int64_t last) {
    return reply.kind == GroupReply::Kind::Range && reply.count > 0 && reply.high >= reply.low &&
           reply.high > last;
}

bool BuildGroupCommand(std::string_view name, std::string& out) {
    // The view is given a length of three so that the zero byte is one of the bytes searched for,
    // not the end of the literal.
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    out = FillText(txt::kNntpGroupFormat, {name});
    return true;
}

bool SameGroup(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace kestrel::nntp
