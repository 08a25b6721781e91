#pragma once

// Texts between the peer chat and the windows. Inside the program they are Unicode; they are
// CP932 or UTF-8 only on the wire and CP932 in the history file. Pure code.

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/QtText.h"

namespace kestrel {

struct ChatPacket;

// A conversation line on its way to the chat window: its CP932 bytes, as the history file
// holds it, and its Unicode text, as the window shows it.
struct ChatLine {
    std::string bytes;
    QString shown;
};

// No byte above 0x7F: the same in CP932 and UTF-8.
bool IsPlainAscii(std::string_view text);
// Whether an unmarked text from a peer is UTF-8. Well-formed UTF-8 beyond ASCII is not enough:
// half-width katakana in CP932 ("ﾅｶ" is C5 B6) is a run of exactly such two-byte characters. It
// takes a character of three or four bytes, which clients that send UTF-8 without saying so
// (iptux, for Japanese and Chinese) always write and CP932 text forms only by rare chance (a
// second-level kanji, then half-width katakana, and well-formed all through). Where UTF-8 was
// agreed with the sender, any well-formed UTF-8 beyond ASCII is read so.
bool LooksLikeUtf8(std::string_view text, bool agreed = false);
// A name from a peer as it is shown: every character that is not what it shows a space, so that
// no name passes for another or moves the text around it: controls (line breaks among them),
// format characters (direction overrides and isolates, zero-width spaces and joiners, the byte
// order mark, tags) and the line and paragraph separators.
QString PrintableNameText(const QString& text);
// The same for a message: its line breaks are kept, each as one LF.
QString PrintableMessageText(const QString& text);
// The columns a text takes in the member lines' fixed-pitch font, as CP932 counts them: one
// for ASCII and half-width katakana, two for every other character.
int Cp932Columns(const QString& text);

// The most characters of a name taken from a peer's UTF-8 lines, as the name fields keep.
inline constexpr int kMostNameChars = 127;

// The UTF-8 lines an entry, answer or absence packet may carry after its text: the nickname
// and group end at a zero byte each, then a line feed and "UN:", "HN:", "NN:", "GN:" lines
// (user, host, nickname, group). A name the packet gives no line for is absent.
struct EntryNames {
    std::optional<QString> user;
    std::optional<QString> host;
    std::optional<QString> nickname;
    std::optional<QString> group;
};

// Read the lines from the bytes after the datagram's first zero byte (the group, its zero,
// then the lines). Invalid UTF-8 shows as U+FFFD; each name is made printable as
// PrintableNameText makes it and keeps at most kMostNameChars characters; a line of another
// kind is skipped.
EntryNames ReadEntryNames(std::string_view rest);

// The bytes that follow an entry's CP932 nickname for peers that read UTF-8: a zero byte, the
// CP932 group, a zero byte, a line feed, then a line for each name that is not plain ASCII.
// Empty when every name is plain ASCII: old and new peers then read the same text.
std::string EntryNamesTail(const QString& user, const QString& host, const QString& nickname,
                           const QString& group = {});

// Whether a received message is UTF-8: its packet says so (IPMSG_UTF8OPT), or its text reads
// as UTF-8 by LooksLikeUtf8 (agreed: the sender announced that it reads UTF-8, and so did this
// station).
bool MessageIsUtf8(const ChatPacket& packet, bool agreed = false);

// The text of a received message: UTF-8 or CP932 as MessageIsUtf8 tells; each line break one LF
// and every other control or format character a space.
QString MessageTextOf(const ChatPacket& packet, bool agreed = false);

}  // namespace kestrel
