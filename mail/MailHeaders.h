#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

// Who wrote a new mail, about what and when, as a notice shows it: one line each, already
// decoded to text. Nothing here is ever logged or traced by this code.
struct MailHeaders {
    // The sender's display name, else the bare address; empty when there is no From.
    QString sender;
    QString subject;
    // Invalid when the Date field is missing or cannot be read.
    QDateTime date;
};

// Only this much of a header block is read; servers and senders are free to send more.
inline constexpr std::size_t kMaxHeaderBlock = 16 * 1024;
// No shown field is longer than this (UTF-16 units); longer ones are cut between characters.
inline constexpr qsizetype kMaxShownField = 1024;

// Reads From, Subject and Date from the raw header block of one message, as "TOP n 0" or
// "BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE)]" return it: folded lines, CRLF or bare LF,
// ending at the first empty line or at the end of the bytes. Encoded words in any of the
// charsets Japanese mail uses are decoded, and so are the usual broken forms (raw 8-bit
// Shift_JIS, EUC-JP or UTF-8, encoded words in quotes or without spaces between them, one
// character's bytes split over two words). Whatever the bytes, each field comes back as one
// line of at most kMaxShownField units without control or direction-changing characters.
// Safe to call from any thread at once.
MailHeaders DecodeMailHeaders(std::string_view headerBlock);

// Text from outside made fit for a one-line display: control characters (C0, DEL, C1), the
// marks and overrides that change the direction of text and the line and paragraph
// separators become spaces, runs of ASCII spaces one space, none at either end; then the
// text is cut to maxLength units without splitting a character. The ideographic space
// U+3000 is text, and is kept.
QString OneLineText(const QString& text, qsizetype maxLength = kMaxShownField);

// A subject as it may go into the event log (CP932 bytes, as every log line): a backslash
// is doubled, a control or formatting character is written as "\xNN" (up to U+00FF) or
// "\uNNNN" / "\UNNNNNNNN", and a character CP932 lacks is the geta mark "〓". Subjects go to
// the event log only through this, and never into the socket trace.
std::string SubjectForLog(const QString& subject);

}  // namespace kestrel
