/*
 * Shows one conversation line in a small read-only window, split into a direction label, the
 * peer's name and the message. Split cuts the CP932 bytes of a line; SplitShown cuts its Unicode
 * text. The byte constructor converts the line and then hands it to the Unicode one. On resize,
 * the name and message fields grow or shrink with the window.
 */
#include "chat_ui/CMessageViewDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "chat/PeerText.h"
#include "res/Cp932.h"
#include "res/Text.h"
#include "res/TextsChat.h"

namespace kestrel {

CMessageViewDlg::Parts CMessageViewDlg::Split(const std::string& line) {
    Parts parts;
    parts.label =
        sjis(line.rfind(sjis(txt::kChatSentMark), 0) == 0 ? txt::kMessageTo : txt::kMessageFrom);
    // Skips the sent or received mark and its "["; a line of three bytes or fewer leaves nothing.
    const std::string rest = line.size() > 3 ? line.substr(3) : std::string();
    const std::size_t close = Cp932Find(rest, ']');
    // With no "]", close is npos: who takes the whole rest and the message stays empty.
    parts.who = rest.substr(0, close);
    std::string message = close == std::string::npos ? std::string() : rest.substr(close + 1);
    // Drops the two bytes after "]": a remainder of "xyhello" gives "hello", and two bytes or
    // fewer give nothing.
    message = message.size() > 2 ? message.substr(2) : std::string();
    for (char c : message) {
        // Each LF becomes CR LF, the form the message box shows line breaks in.
        if (c == '\n') parts.message += '\r';
        parts.message += c;
    }
    return parts;
}

CMessageViewDlg::ShownParts CMessageViewDlg::SplitShown(const QString& line) {
    ShownParts parts;
    const QString sentMark = QString::fromUtf8(txt::kChatSentMark);
    parts.label =
        QString::fromUtf8(line.startsWith(sentMark) ? txt::kMessageTo : txt::kMessageFrom);
    // The mark and its "[" are two characters here, as they are three bytes in CP932.
    const QString rest = line.mid(2);
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    // With no "]", close is -1 and left returns the whole rest, as Split does with npos.
    parts.who = rest.left(close);
    parts.message = close < 0 ? QString() : rest.mid(close + 1).mid(2);
    return parts;
}

CMessageViewDlg::CMessageViewDlg(const std::string& line, QWidget* parent)
    : CMessageViewDlg(FromCp932(line), parent) {}

CMessageViewDlg::CMessageViewDlg(const QString& line, QWidget* parent)
    : ChatDialog(220, 130, txt::kMessageViewCaption, parent) {
    setObjectName(QStringLiteral("messageView"));
    const ShownParts parts = SplitShown(line);
    m_label = new QLabel(parts.label, this);
    m_label->setObjectName(QStringLiteral("label1073"));
    m_label->setGeometry(Dlu(7, 9, 30, 8));
    m_who = new QLineEdit(parts.who, this);
    m_who->setObjectName(QStringLiteral("who1046"));
    m_who->setReadOnly(true);
    m_who->setGeometry(Dlu(40, 7, 173, 12));
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("message1006"));
    m_message->setReadOnly(true);
    m_message->setPlainText(parts.message);
    // The text as the history file holds it: CP932, each line feed a CR LF.
    QString crlf = parts.message;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The box shows LF line breaks, while the property holds the history file's bytes.
    m_message->setProperty("cp932Text", QByteArray::fromStdString(ToCp932Marked(crlf)));
    m_message->setGeometry(Dlu(7, 24, 206, 99));
    // The starting sizes, taken once the layout is done, are the base that resizeEvent measures
    // its changes from.
    m_whoStart = m_who->geometry();
    m_messageStart = m_message->geometry();
    m_start = size();
}

void CMessageViewDlg::resizeEvent(QResizeEvent* event) {
    ChatDialog::resizeEvent(event);
    const int dw = width() - m_start.width();
    const int dh = height() - m_start.height();
    // A field is resized only if the new size stays positive. If the window is 310 pixels narrower
    // and the field began 300 wide, it keeps its last size.
    if (m_whoStart.width() + dw > 0) m_who->resize(m_whoStart.width() + dw, m_whoStart.height());
    if (m_messageStart.width() + dw > 0 && m_messageStart.height() + dh > 0)
        m_message->resize(m_messageStart.width() + dw, m_messageStart.height() + dh);
}

}  // namespace kestrel
