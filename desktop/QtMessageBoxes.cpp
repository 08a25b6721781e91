/*
 * Shows the program's messages in Qt message boxes, turning its icon and button kinds into
 * QMessageBox ones. Show() blocks in exec() and maps the pressed button back to a BoxAnswer.
 * Tell() opens a non-modal box that deletes itself on close and keeps a QPointer to it, so the
 * destructor can delete the boxes still open.
 */
#include "desktop/QtMessageBoxes.h"

#include <QMessageBox>

#include "platform/QtText.h"

namespace kestrel {
namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Stop:
            return QMessageBox::Critical;
        case BoxIcon::None:
            break;
    }
    // None gives no icon.
    return QMessageBox::NoIcon;
}

}  // namespace

QtMessageBoxes::~QtMessageBoxes() {
    // A box the user closed has already deleted itself and its QPointer reads null, and deleting
    // null does nothing.
    for (const QPointer<QMessageBox>& box : m_told) delete box.data();
}

void QtMessageBoxes::Tell(const std::string& text, const std::string& caption, BoxIcon icon) {
    // Drops pointers to boxes already closed, so m_told holds only open ones and does not grow
    // with each message.
    std::erase_if(m_told, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    auto* box = new QMessageBox(QtIcon(icon), FromCp932(caption), FromCp932(text), QMessageBox::Ok);
    // Frees the box when the user closes it; its QPointer in m_told then turns null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    m_told.emplace_back(box);
}

BoxAnswer QtMessageBoxes::Show(const std::string& text, const std::string& caption, BoxIcon icon,
                               BoxButtons buttons) {
    // A local box with m_parent as owner, gone when Show() returns.
    QMessageBox box(m_parent);
    box.setWindowTitle(FromCp932(caption));
    box.setText(FromCp932(text));
    box.setIcon(QtIcon(icon));
    switch (buttons) {
        case BoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case BoxButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case BoxButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    // exec() blocks until the box is closed and returns the standard button chosen.
    switch (box.exec()) {
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        case QMessageBox::Cancel:
            return BoxAnswer::Cancel;
        default:
            return buttons == BoxButtons::Ok         ? BoxAnswer::Ok
                   : buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel
                                                     : BoxAnswer::No;
    }
}

}  // namespace kestrel
