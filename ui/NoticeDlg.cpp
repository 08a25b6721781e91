/*
 * Base of the notification popups. It builds a fixed-size modal dialog measured in dialog units of
 * the 9-point dialog font. It can grow the dialog downward with a list of new mail. On the first
 * show it runs the subclass's InitNotice, moves the window near the screen's top-left and brings
 * it forward.
 */
#include "ui/NoticeDlg.h"

#include <QListWidget>
#include <QScreen>
#include <QShowEvent>

namespace kestrel {

QPoint NoticeDlg::Placement(int screenWidth, int screenHeight, int width, int height) {
    // Worked: a 400x200 popup on a 1920x1080 screen is placed at (1520/8, 880/8) = (190, 110).
    return {(screenWidth - width) / 8, (screenHeight - height) / 8};
}

NoticeDlg::NoticeDlg(ReaderLauncher& launcher, int widthDlu, int heightDlu, const char* captionUtf8,
                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_launcher(launcher),
      // The popups were drawn for a 9-point Japanese proportional Gothic.
      m_units(DialogFont(9)) {
    setFont(DialogFont(9));
    setWindowTitle(QString::fromUtf8(captionUtf8));
    setModal(true);
    // The size is fixed; only AddNewMailList changes it later.
    setFixedSize(Dlu(0, 0, widthDlu, heightDlu).size());
}

QListWidget* NoticeDlg::AddNewMailList(const NewMailLines& mail) {
    if (mail.Empty()) return nullptr;
    // The list starts at the dialog's current bottom edge, so it has to be added after the other
    // controls have their places.
    const int top = height();
    const QRect column = Dlu(7, 0, 149, 0);
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("newMail"));
    // Enter and Escape stay the buttons'; the list is read and double-clicked, never typed in.
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setGeometry(column.left(), top, column.width(), 0);

    const QFontMetrics metrics(list->font());
    // The row's own padding, as the style draws it, is not room for text.
    const int room = list->contentsRect().width() - 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    for (const NewMailLine& line : mail.lines) {
        auto* item = new QListWidgetItem(ElidedNewMailLine(line, metrics, room), list);
        item->setToolTip(NewMailLineText(line));
    }
    if (mail.more) new QListWidgetItem(mail.MoreText(), list);

    const int rows = list->count();
    // Every row is as tall as row 0 because the item sizes are uniform. Adding the frame twice
    // makes the height fit all rows without scrolling; e.g. 6 rows of 16 px with a 1 px frame
    // gives 98.
    const int listHeight = rows * list->sizeHintForRow(0) + 2 * list->frameWidth();
    list->setFixedHeight(listHeight);
    // The window grows by the list plus a 7-dlu margin under it.
    setFixedSize(width(), top + listHeight + Dlu(0, 0, 0, 7).height());
    return list;
}

void NoticeDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs again each time the dialog is shown anew. The flag keeps InitNotice and the
    // placement to the first time.
    if (m_initialised) return;
    m_initialised = true;
    InitNotice();
    // With no screen known, the window stays where Qt put it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        const QRect frame = frameGeometry();
        move(area.topLeft() +
             Placement(area.width(), area.height(), frame.width(), frame.height()));
    }
    raise();
    activateWindow();
}

}  // namespace kestrel
