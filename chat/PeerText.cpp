/*
 * Turns peer texts between wire bytes and Unicode. LooksLikeUtf8 decides how unmarked bytes are
 * read, and MessageIsUtf8 and MessageTextOf build on it. Printable serves both the name and the
 * message variants, and ReadEntryNames passes each name line through it. EntryNamesTail writes
 * those lines back out through AppendLine, only for names beyond ASCII.
 */
#include "chat/PeerText.h"

#include <algorithm>

#include "chat/ChatIds.h"
#include "chat/ChatPacket.h"
#include "res/Cp932.h"

namespace kestrel {

namespace {

QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string Utf8Of(const QString& text) {
    return text.toStdString();
}

void AppendLine(std::string& tail, const char* tag, const QString& name) {
    const std::string utf8 = Utf8Of(name);
    // A plain ASCII name gets no line; when all four are ASCII the tail stays empty and
    // EntryNamesTail returns nothing.
    if (IsPlainAscii(utf8)) return;
    tail += tag;
    tail += utf8;
    tail += '\n';
}

}  // namespace

bool IsPlainAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

bool LooksLikeUtf8(std::string_view text, bool agreed) {
    bool wide = false;
    bool beyondCp932 = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80;  // the least second byte: no overlong forms, no surrogates
        unsigned high = 0xBF;
        // C0 and C1 would only start overlong two-byte forms, and F5 and above start nothing, so
        // those lead bytes reject the whole text.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 needs A0 or more next (no overlong form), ED at most 9F (no surrogates D800 to
            // DFFF).
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // F0 needs 90 or more next (no overlong form), F4 at most 8F (nothing past U+10FFFF).
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text makes the whole text not UTF-8.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        wide = true;
        // "ﾅｶ" in CP932 (C5 B6) is one valid two-byte sequence: wide turns true but beyondCp932
        // stays false, so without agreed the result is false.
        beyondCp932 = beyondCp932 || length > 2;
        i += length;
    }
    // Empty or all-ASCII text gives false: wide is never set.
    return wide && (agreed || beyondCp932);
}

namespace {

// A character that shows as something other than itself, or as nothing, or moves the text
// around it.
bool Deceptive(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

bool LineBreak(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The text with each deceptive character a space, a character of a surrogate pair counting as
// one; with keepLines, each line break (CR LF counting as one) an LF.
QString Printable(const QString& text, bool keepLines) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            units = 2;
        }
        if (keepLines && LineBreak(c)) {
            out += QLatin1Char('\n');
            // The extra step here, with the loop's own, consumes the LF of a CR LF: "a\r\nb"
            // becomes "a\nb".
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        } else if (Deceptive(c)) {
            out += QLatin1Char(' ');
        } else {
            out.append(text.constData() + i, units);
        }
        // Skips the low half of a pair that was handled as one character.
        i += units - 1;
    }
    return out;
}

}  // namespace

QString PrintableNameText(const QString& text) {
    return Printable(text, false);
}

QString PrintableMessageText(const QString& text) {
    return Printable(text, true);
}

int Cp932Columns(const QString& text) {
    int columns = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A surrogate pair is one character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        // A high surrogate is at least 0x80, so a surrogate pair counts two columns, as does any
        // non-ASCII character outside the half-width katakana block.
        columns += c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2;
    }
    return columns;
}

EntryNames ReadEntryNames(std::string_view rest) {
    EntryNames names;
    // The group first, up to its zero byte; without one there are no lines.
    const std::size_t groupEnd = rest.find('\0');
    if (groupEnd == std::string_view::npos) return names;
    std::string_view lines = rest.substr(groupEnd + 1);
    // The lines end at the next zero byte, or at the end of the bytes without one.
    lines = lines.substr(0, lines.find('\0'));
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line needs a two-letter tag and a colon; anything shorter or shaped otherwise is
        // skipped.
        if (line.size() < 3 || line[2] != ':') continue;
        const std::string_view tag = line.substr(0, 2);
        std::optional<QString>* slot = tag == "UN"   ? &names.user
                                       : tag == "HN" ? &names.host
                                       : tag == "NN" ? &names.nickname
                                       : tag == "GN" ? &names.group
                                                     : nullptr;
        // An empty line names nothing: the CP932 field stands.
        if (!slot || line.size() == 3) continue;
        QString name = PrintableNameText(FromUtf8(line.substr(3)));
        // Never half a surrogate pair at the cut.
        qsizetype keep = std::min<qsizetype>(name.size(), kMostNameChars);
        // The limit counts UTF-16 units: a long name whose 127th unit is a high surrogate keeps
        // 126.
        if (keep > 0 && keep < name.size() && name.at(keep - 1).isHighSurrogate()) --keep;
        *slot = name.left(keep);
    }
    return names;
}

std::string EntryNamesTail(const QString& user, const QString& host, const QString& nickname,
                           const QString& group) {
    std::string lines;
    AppendLine(lines, "UN:", user);
    AppendLine(lines, "HN:", host);
    AppendLine(lines, "NN:", nickname);
    AppendLine(lines, "GN:", group);
    if (lines.empty()) return {};
    // The group goes here in CP932 as well as in any GN line, so a peer that ignores the lines
    // still reads a group.
    std::string tail(1, '\0');
    tail += ToCp932Marked(group);
    tail += '\0';
    tail += '\n';
    tail += lines;
    return tail;
}

bool MessageIsUtf8(const ChatPacket& packet, bool agreed) {
    return (packet.options & IPMSG_UTF8OPT) != 0 || LooksLikeUtf8(packet.extra, agreed);
}

QString MessageTextOf(const ChatPacket& packet, bool agreed) {
    // CP932 holds no character that is not what it shows, so its bytes need only the control
    // bytes made printable.
    const std::string text = PrintableMessage(packet.extra);
    // The CP932 branch needs only the byte-level cleaning above; UTF-8 text is cleaned again in
    // Unicode.
    return MessageIsUtf8(packet, agreed) ? PrintableMessageText(FromUtf8(text)) : FromCp932(text);
}

}  // namespace kestrel
