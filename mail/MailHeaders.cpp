// GIO, which GMime's headers bring along, names a member "signals", which Qt's headers make a
// keyword. This file stays out of the library's unity unit, but a harness that compiles it in a
// unit of its own may have read Qt's headers already.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <iconv.h>

#include <QByteArray>
#include <QChar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "mail/MailHeaders.h"
#include "res/Cp932.h"

namespace kestrel {
namespace {

// glibc unloads a charset's converter module when the last converter using it closes, and the
// converters GMime opens for a field are closed after it: one kept open for each Japanese charset
// for the life of the process spares loading its module from disk again for every field. Never
// read, so marked used: the compiler would drop them, and the leak checker then find them lost.
[[gnu::used]] std::array<iconv_t, 3> keptConverters;

// Made once, on whichever thread decodes first, and never changed after: GMime reads it from
// every thread at once.
GMimeParserOptions* HeaderOptions() {
    static GMimeParserOptions* const options = [] {
        g_mime_init();
        GMimeParserOptions* made = g_mime_parser_options_new();
        // Japanese mailers put encoded words inside quotes, run them together without spaces
        // and put them where the grammar allows none; the loose modes read all of that.
        g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(made, TRUE);
        // Raw 8-bit text is tried in this order and the first charset that reads it without
        // an error wins. EUC-JP goes before CP932 on purpose: Shift_JIS kana and most kanji
        // start with bytes EUC-JP never uses, so Shift_JIS text almost never passes as EUC-JP,
        // while EUC-JP text nearly always passes as CP932 (as half-width katakana garbage).
        const char* fallback[] = {"UTF-8", "EUC-JP", "CP932", nullptr};
        g_mime_parser_options_set_fallback_charsets(made, fallback);
        keptConverters = {iconv_open("UTF-8", "EUC-JP"), iconv_open("UTF-8", "CP932"),
                          iconv_open("UTF-8", "ISO-2022-JP")};
        return made;
    }();
    return options;
}

std::string TakeGString(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Mailers label CP932 text "Shift_JIS" as a rule, with the circled numbers and the other NEC
// and IBM additions in it; iconv's Shift_JIS lacks them.
bool IsShiftJisLabel(std::string_view charset) {
    static constexpr std::array<std::string_view, 7> kLabels = {
        "shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j"};
    return std::any_of(kLabels.begin(), kLabels.end(), [&](std::string_view label) {
        return SameNameIgnoringCase(label, charset);
    });
}

// One "=?charset?X?payload?=" as it stands in a raw field.
struct EncodedWord {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view charset;
    char encoding = 0;
    std::string_view payload;
};

// Longer words than these are not taken for encoded words; the bound keeps the scan linear.
constexpr std::size_t kMaxCharsetName = 64;
constexpr std::size_t kMaxEncodedWord = 1024;

bool IsFoldingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<EncodedWord> EncodedWordAt(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at, kMaxEncodedWord);
    if (!rest.starts_with("=?")) return std::nullopt;
    const std::size_t charsetEnd = rest.find('?', 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == 2 ||
        charsetEnd - 2 > kMaxCharsetName || charsetEnd + 2 >= rest.size() ||
        rest[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const std::size_t payloadBegin = charsetEnd + 3;
    const std::size_t close = rest.find("?=", payloadBegin);
    if (close == std::string_view::npos) return std::nullopt;
    EncodedWord word;
    word.begin = at;
    word.end = at + close + 2;
    word.charset = rest.substr(2, charsetEnd - 2);
    word.encoding = rest[charsetEnd + 1];
    word.payload = rest.substr(payloadBegin, close - payloadBegin);
    const auto spaceIn = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) {
            return IsFoldingSpace(c) || static_cast<unsigned char>(c) < 0x20;
        });
    };
    if (spaceIn(word.charset) || spaceIn(word.payload)) return std::nullopt;
    return word;
}

std::vector<EncodedWord> EncodedWords(std::string_view text) {
    std::vector<EncodedWord> words;
    std::size_t at = 0;
    while ((at = text.find("=?", at)) != std::string_view::npos) {
        if (auto word = EncodedWordAt(text, at)) {
            at = word->end;
            words.push_back(*word);
        } else {
            ++at;
        }
    }
    return words;
}

bool IsBase64Word(const EncodedWord& word) {
    return word.encoding == 'B' || word.encoding == 'b';
}

bool JoinsPrevious(std::string_view text, const EncodedWord& previous, const EncodedWord& word) {
    const std::string_view gap = text.substr(previous.end, word.begin - previous.end);
    return IsBase64Word(previous) && IsBase64Word(word) &&
           SameNameIgnoringCase(previous.charset, word.charset) &&
           std::all_of(gap.begin(), gap.end(), IsFoldingSpace);
}

void AppendWord(std::string& out, std::string_view charset, char encoding,
                std::string_view payload) {
    out += "=?";
    out += IsShiftJisLabel(charset) ? std::string_view("CP932") : charset;
    out += '?';
    out += encoding;
    out += '?';
    out += payload;
    out += "?=";
}

// The run of base64 words [first, last] as one word, when one of them but the last was padded:
// GMime joins adjacent words of one charset by decoding their base64 as one stream (so that a
// character whose bytes are split over two words comes out whole), and padding in the middle of
// that stream spoils everything after it. Nothing when a payload is not clean base64.
std::optional<std::string> JoinedWord(const std::vector<EncodedWord>& words, std::size_t first,
                                      std::size_t last) {
    const bool paddedInside =
        std::any_of(words.begin() + static_cast<std::ptrdiff_t>(first),
                    words.begin() + static_cast<std::ptrdiff_t>(last),
                    [](const EncodedWord& w) { return w.payload.find('=') != w.payload.npos; });
    if (!paddedInside) return std::nullopt;
    QByteArray bytes;
    for (std::size_t i = first; i <= last; ++i) {
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(words[i].payload.data(), static_cast<qsizetype>(words[i].payload.size())),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        bytes += *decoded;
    }
    std::string out;
    AppendWord(out, words[first].charset, 'B', bytes.toBase64().toStdString());
    return out;
}

// The raw field with its encoded words made readable for GMime: Shift_JIS labels read as CP932
// and split runs of base64 words joined. Everything else stays byte for byte.
std::string MendEncodedWords(std::string_view text) {
    const std::vector<EncodedWord> words = EncodedWords(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t first = 0; first < words.size();) {
        std::size_t last = first;
        while (last + 1 < words.size() && JoinsPrevious(text, words[last], words[last + 1])) {
            ++last;
        }
        out.append(text.substr(copied, words[first].begin - copied));
        copied = words[first].begin;
        if (auto joined = last > first ? JoinedWord(words, first, last) : std::nullopt) {
            out += *joined;
            copied = words[last].end;
            first = last + 1;
            continue;
        }
        for (std::size_t i = first; i <= last; ++i) {
            out.append(text.substr(copied, words[i].begin - copied));
            AppendWord(out, words[i].charset, words[i].encoding, words[i].payload);
            copied = words[i].end;
        }
        first = last + 1;
    }
    out.append(text.substr(copied));
    return out;
}

QString DecodedText(const std::string& mended) {
    return QString::fromStdString(
        TakeGString(g_mime_utils_header_decode_text(HeaderOptions(), mended.c_str())));
}

// The first mailbox of a list, looking into groups ("Team: a@x, b@y;") a few levels deep.
void FirstMailbox(InternetAddressList* list, QString& name, QString& address, int depth) {
    if (!list || depth > 4) return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count && address.isEmpty() && name.isEmpty(); ++i) {
        InternetAddress* entry = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(entry)) {
            FirstMailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), name,
                         address, depth + 1);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(entry)) {
            const char* shownName = internet_address_get_name(entry);
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry));
            name = QString::fromUtf8(shownName ? shownName : "");
            address = QString::fromUtf8(addr ? addr : "");
        }
    }
}

QString DecodedSender(std::string_view raw) {
    const std::string mended = MendEncodedWords(raw);
    QString name;
    QString address;
    if (InternetAddressList* list = internet_address_list_parse(HeaderOptions(), mended.c_str())) {
        FirstMailbox(list, name, address, 0);
        g_object_unref(list);
    }
    name = OneLineText(name);
    if (!name.isEmpty()) return name;
    // A From of a name alone ("From: 山田太郎", raw or encoded) is read as an address without
    // a domain; shown as text it is what the sender meant.
    if (address.contains(QLatin1Char('@'))) return OneLineText(address);
    return OneLineText(DecodedText(mended));
}

QDateTime DecodedDate(const std::string& raw) {
    GDateTime* parsed = g_mime_utils_header_decode_date(raw.c_str());
    if (!parsed) return {};
    const qint64 seconds = g_date_time_to_unix(parsed);
    const auto offset = static_cast<int>(g_date_time_get_utc_offset(parsed) / G_TIME_SPAN_SECOND);
    g_date_time_unref(parsed);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
}

// The raw (still folded) value of each of the three fields; the first of each counts.
struct RawFields {
    std::optional<std::string> from;
    std::optional<std::string> subject;
    std::optional<std::string> date;
};

RawFields SplitFields(std::string_view block) {
    RawFields fields;
    std::optional<std::string>* current = nullptr;
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t') {
            // Unfolding takes away the line break only; the space that began the line stays.
            if (current) **current += line;
            continue;
        }
        current = nullptr;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        std::optional<std::string>* field = nullptr;
        if (SameNameIgnoringCase(name, "From")) {
            field = &fields.from;
        } else if (SameNameIgnoringCase(name, "Subject")) {
            field = &fields.subject;
        } else if (SameNameIgnoringCase(name, "Date")) {
            field = &fields.date;
        }
        if (field && !*field) {
            *field = std::string(line.substr(colon + 1));
            current = field;
        }
    }
    return fields;
}

bool IsUnshowable(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

}  // namespace

MailHeaders DecodeMailHeaders(std::string_view headerBlock) {
    // GMime reads C strings: a NUL must not end a field early, nor hide what follows it.
    std::string block(headerBlock.substr(0, kMaxHeaderBlock));
    std::replace(block.begin(), block.end(), '\0', ' ');
    const RawFields fields = SplitFields(block);

    MailHeaders headers;
    if (fields.from) headers.sender = DecodedSender(*fields.from);
    if (fields.subject)
        headers.subject = OneLineText(DecodedText(MendEncodedWords(*fields.subject)));
    if (fields.date) headers.date = DecodedDate(*fields.date);
    return headers;
}

QString OneLineText(const QString& text, qsizetype maxLength) {
    if (maxLength <= 0) return {};
    // Enough beyond the limit that the cut below can find the end of the last character.
    const qsizetype enough = maxLength + 64;
    QString out;
    out.reserve(std::min(text.size(), enough));
    bool spacePending = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char(' ') || IsUnshowable(ch.unicode())) {
            spacePending = !out.isEmpty();
            continue;
        }
        if (spacePending) out += QLatin1Char(' ');
        spacePending = false;
        out += ch;
        if (out.size() >= enough) break;
    }
    if (out.size() <= maxLength) return out;

    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, out);
    characters.setPosition(maxLength);
    if (!characters.isAtBoundary()) characters.toPreviousBoundary();
    qsizetype cut = characters.position();
    if (cut <= 0) {
        // One "character" longer than the whole limit (a base with hundreds of marks): cut
        // between code points instead.
        cut = maxLength;
        if (out.at(cut - 1).isHighSurrogate()) --cut;
    }
    out.truncate(cut);
    while (out.endsWith(QLatin1Char(' '))) out.chop(1);
    return out;
}

std::string SubjectForLog(const QString& subject) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string utf8;
    utf8.reserve(static_cast<std::size_t>(subject.size()) * 3);
    for (const char32_t c : subject.toUcs4()) {
        if (c == U'\\') {
            utf8 += "\\\\";
            continue;
        }
        const auto category = QChar::category(c);
        const bool escape = IsUnshowable(c) || category == QChar::Other_Control ||
                            category == QChar::Other_Format || category == QChar::Other_Surrogate ||
                            category == QChar::Separator_Line ||
                            category == QChar::Separator_Paragraph || c > 0x10ffff;
        if (!escape) {
            utf8 += QString::fromUcs4(&c, 1).toStdString();
            continue;
        }
        const int digits = c <= 0xff ? 2 : c <= 0xffff ? 4 : 8;
        utf8 += c <= 0xff ? "\\x" : c <= 0xffff ? "\\u" : "\\U";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            utf8 += kHex[(c >> shift) & 15];
        }
    }
    return utf8ToCp932Marked(utf8);
}

}  // namespace kestrel
