/*
 * Turns IMAP responses into the facts the new-mail check needs: UIDs from an untagged SEARCH, a
 * number from a status code such as UIDVALIDITY, and header blocks from FETCH lines. The notice
 * mark is the one piece of shared state. SearchCommand asks for unseen mail past the mark. TakeNew
 * keeps only UIDs above the mark, moves the mark to the highest, and keeps the newest
 * kMaxNewMailItems. FetchCommand asks for those, FetchedHeaderBlock reads each answer, and
 * MakeNewMailList matches the answers to the asked UIDs.
 */
#include "mail/ImapNewMail.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "mail/MailHeaders.h"

namespace kestrel::imap {
namespace {

// Accepts a nonzero decimal of at most ten digits. The sum is kept in 64 bits, so "4294967296"
// fails the range test instead of wrapping. Empty text, signs and "0" give nothing.
std::optional<std::uint32_t> UidNumber(std::string_view s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value == 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Compares equal-length words without regard to ASCII case; bytes are taken as unsigned before
// toupper.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The quoted string at the start of s, unescaped; nothing when it is not one.
std::optional<std::string> Quoted(std::string_view s) {
    // A backslash takes the next character as it is. A string with no closing quote, or one that
    // ends on a backslash, gives nothing; for example "a\"b" gives a"b.
    if (!s.starts_with('"')) return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '"') return out;
        if (s[i] == '\\' && ++i == s.size()) break;
        out += s[i];
    }
    return std::nullopt;
}

}  // namespace

// One word that is no valid UID makes the whole line nothing, not a partial list. Empty words from
// doubled spaces are skipped, and a bare SEARCH gives an empty list.
std::optional<std::vector<std::uint32_t>> SearchUids(const Response& response) {
    if (response.kind != Response::Kind::Untagged || response.keyword != "SEARCH") {
        return std::nullopt;
    }
    std::vector<std::uint32_t> uids;
    std::string_view rest = response.text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view word = rest.substr(0, end);
        // The min stops the last word, which has no space after it, from pushing past the end.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (word.empty()) continue;
        const auto uid = UidNumber(word);
        if (!uid) return std::nullopt;
        uids.push_back(*uid);
    }
    return uids;
}

// Only a status response's code whose first word matches name counts; "UIDNEXT 4392" with name
// "UIDNEXT" gives 4392. The number follows UID rules, so 0 gives nothing.
std::optional<std::uint32_t> CodeNumber(const Response& response, const char* name) {
    if (!response.IsStatus()) return std::nullopt;
    std::string_view code = response.code;
    const std::size_t space = code.find(' ');
    if (space == std::string_view::npos || !SameWord(code.substr(0, space), name)) {
        return std::nullopt;
    }
    return UidNumber(code.substr(space + 1));
}

std::string SearchCommand(const NoticeMark& mark) {
    if (!mark.lastUid) return "UID SEARCH UNSEEN";
    // Widened first, so a mark of UINT32_MAX gives 4294967296 rather than 0.
    return "UID SEARCH UID " + std::to_string(static_cast<std::uint64_t>(*mark.lastUid) + 1) +
           ":* UNSEEN";
}

NewUids TakeNew(std::vector<std::uint32_t> found, NoticeMark& mark) {
    // "n:*" always takes in the highest UID, even one below n: only what lies past the mark
    // is new.
    if (mark.lastUid) {
        const std::uint32_t last = *mark.lastUid;
        std::erase_if(found, [last](std::uint32_t uid) { return uid <= last; });
    }
    // Newest first with duplicates dropped, so the front is the new mark and total counts each UID
    // once. With mark 10 and found {12,9,15,12}, the result is {15,12}, total 2, and the mark
    // becomes 15.
    std::sort(found.begin(), found.end(), std::greater<>());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    NewUids out;
    out.total = found.size();
    if (!found.empty()) mark.lastUid = found.front();
    // Only the newest are fetched; total keeps the full count for the "more" figure.
    found.resize(std::min<std::size_t>(found.size(), kMaxNewMailItems));
    out.newest = std::move(found);
    return out;
}

std::string FetchCommand(const std::vector<std::uint32_t>& uids) {
    std::string set;
    for (std::uint32_t uid : uids) {
        if (!set.empty()) set += ',';
        set += std::to_string(uid);
    }
    return "UID FETCH " + set + " (UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE)])";
}

std::optional<FetchedHeaders> FetchedHeaderBlock(const Response& response) {
    if (response.kind != Response::Kind::Untagged || response.keyword != "FETCH" ||
        !response.number) {
        return std::nullopt;
    }
    std::string_view text = response.text;
    if (!text.starts_with('(')) return std::nullopt;
    text.remove_prefix(1);
    std::optional<std::uint32_t> uid;
    std::optional<std::string> header;
    std::size_t literal = 0;
    // Items come as name-value pairs in any order; BODY[...] holds spaces inside its brackets.
    while (!text.empty() && text.front() != ')') {
        while (text.starts_with(' ')) text.remove_prefix(1);
        // Brackets raise the depth, so "BODY[HEADER.FIELDS (FROM SUBJECT DATE)]" stays one name. A
        // space or ')' at depth zero ends it.
        std::size_t nameEnd = 0;
        int depth = 0;
        for (; nameEnd < text.size(); ++nameEnd) {
            const char c = text[nameEnd];
            if (c == '[') ++depth;
            if (c == ']') --depth;
            if (depth == 0 && (c == ' ' || c == ')')) break;
        }
        const std::string_view name = text.substr(0, nameEnd);
        text.remove_prefix(nameEnd);
        // A name with no value ends the scan; what was read before it still counts.
        if (!text.starts_with(' ')) break;
        text.remove_prefix(1);
        std::size_t valueEnd = 0;
        // In the line, a literal is only its {size} marker; its bytes come from response.literals
        // in order. Every literal advances the index, BODY or not.
        if (text.starts_with('{')) {
            valueEnd = text.find('}');
            if (valueEnd == std::string_view::npos) return std::nullopt;
            ++valueEnd;
            if (name.size() > 5 && SameWord(name.substr(0, 5), "BODY[") &&
                literal < response.literals.size()) {
                header = response.literals[literal];
            }
            ++literal;
        } else if (text.starts_with('"')) {
            const auto quoted = Quoted(text);
            if (!quoted) return std::nullopt;
            // The closing quote: past every escaped character.
            std::size_t i = 1;
            for (; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            valueEnd = i + 1;
            if (name.size() > 5 && SameWord(name.substr(0, 5), "BODY[")) header = *quoted;
        } else if (text.starts_with('(')) {
            // A list value such as FLAGS is skipped whole, with nested parentheses counted.
            int open = 0;
            for (; valueEnd < text.size(); ++valueEnd) {
                if (text[valueEnd] == '(') ++open;
                if (text[valueEnd] == ')' && --open == 0) break;
            }
            ++valueEnd;
        } else {
            valueEnd = std::min(text.find_first_of(" )"), text.size());
            const std::string_view value = text.substr(0, valueEnd);
            if (SameWord(name, "UID")) uid = UidNumber(value);
            // A NIL body is taken as an empty header, so the UID is still listed.
            if (name.size() > 5 && SameWord(name.substr(0, 5), "BODY[") && SameWord(value, "NIL")) {
                header = std::string();
            }
        }
        text.remove_prefix(std::min(valueEnd, text.size()));
    }
    if (!uid || !header) return std::nullopt;
    if (header->size() > kMaxHeaderLiteral) header->resize(kMaxHeaderLiteral);
    return FetchedHeaders{*uid, std::move(*header)};
}

// Walks asked.newest, so the list stays newest first whatever order the server answered in. Asked
// UIDs with no fetched block are left out and counted in "more": a total of 25 with 20 asked and
// 18 fetched gives more 7.
NewMailList MakeNewMailList(const NewUids& asked, const std::vector<FetchedHeaders>& fetched) {
    NewMailList list;
    for (std::uint32_t uid : asked.newest) {
        const auto it = std::find_if(fetched.begin(), fetched.end(),
                                     [uid](const FetchedHeaders& f) { return f.uid == uid; });
        if (it == fetched.end()) continue;
        MailHeaders headers = DecodeMailHeaders(it->header);
        list.newest.push_back(
            {std::move(headers.sender), std::move(headers.subject), std::move(headers.date)});
    }
    list.more = static_cast<unsigned>(asked.total - list.newest.size());
    return list;
}

}  // namespace kestrel::imap
