#include "chat_ui/ChatDialog.h"

#include <QFontDatabase>

namespace kestrel {

namespace {

// The chat windows were drawn for the dialog font at 9 points.
constexpr int kChatFontPoints = 9;

// Gives the window its font and returns it as the window resolves it, the font its dialog
// units are measured in.
QFont TakeChatFont(QDialog& dialog) {
    dialog.setFont(DialogFont(kChatFontPoints));
    return dialog.font();
}

}  // namespace

QFont ChatDialog::MemberLineFont() {
    const QString family = QStringLiteral("IPAGothic");
    QFont font = QFontDatabase::hasFamily(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setFixedPitch(true);
    return font;
}

ChatDialog::ChatDialog(int widthDlu, int heightDlu, const char* captionUtf8, QWidget* parent)
    : QDialog(parent), m_units(TakeChatFont(*this)) {
    setWindowTitle(QString::fromUtf8(captionUtf8));
    resize(Dlu(0, 0, widthDlu, heightDlu).size());
}

QRect ChatDialog::Dlu(int x, int y, int width, int height) const {
    return m_units.Rect(x, y, width, height);
}

void ChatDialog::paintEvent(QPaintEvent* event) {
    // Once per showing: raising on every paint would fight the user's other windows.
    if (!m_raised) {
        m_raised = true;
        raise();
    }
    QDialog::paintEvent(event);
}

void ChatDialog::hideEvent(QHideEvent* event) {
    m_raised = false;
    QDialog::hideEvent(event);
}

}  // namespace kestrel
