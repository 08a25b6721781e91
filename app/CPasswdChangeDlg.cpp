/*
 * Builds the password-change dialog with user, current, new and repeated-new fields and a note,
 * and QtPasswordChangeDialog::Run shows it over a PasswordChangeInput. Run copies the input in,
 * runs the dialog modally and writes the fields back, converted by ToCp932, only when the dialog
 * is accepted.
 */
#include "app/CPasswdChangeDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "platform/QtText.h"
#include "res/TextsLogin.h"
#include "res/TextsPasswd.h"
#include "ui/DialogKit.h"

namespace kestrel {

CPasswdChangeDlg::CPasswdChangeDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(txt::kPasswdChangeDlgCaption));
    setObjectName(QStringLiteral("CPasswdChangeDlg144"));
    m_user = MakeEdit(1037, false);
    m_current = MakeEdit(1036, true);
    m_new = MakeEdit(1003, true);
    m_newAgain = MakeEdit(1004, true);

    auto* rows = new QGridLayout;
    AddFieldRow(rows, txt::kPasswdUserLabel, m_user);
    AddFieldRow(rows, txt::kPasswdCurrentLabel, m_current);
    AddFieldRow(rows, txt::kPasswdNewLabel, m_new);
    AddFieldRow(rows, txt::kPasswdNewAgainLabel, m_newAgain);
    auto* note = new QLabel(QString::fromUtf8(txt::kPasswdChangeNote));
    note->setWordWrap(true);
    // The note takes a new last row spanning both columns, after the four field rows.
    rows->addWidget(note, rows->rowCount(), 0, 1, 2);
    SetRowsAndButtons(this, rows);
    setMinimumWidth(400);
}

void CPasswdChangeDlg::SetInput(const PasswordChangeInput& input) {
    m_user->setText(FromCp932(input.user));
    m_current->setText(FromCp932(input.currentPassword));
    m_new->setText(FromCp932(input.newPassword));
    m_newAgain->setText(FromCp932(input.newPasswordAgain));
}

PasswordChangeInput CPasswdChangeDlg::Input() const {
    return {ToCp932(m_user->text()), ToCp932(m_current->text()), ToCp932(m_new->text()),
            ToCp932(m_newAgain->text())};
}

bool QtPasswordChangeDialog::Run(PasswordChangeInput& input) {
    CPasswdChangeDlg dlg(m_parent);
    dlg.SetInput(input);
    // Rejected or closed, the caller's input stays as it was, so earlier values are not lost.
    if (dlg.exec() != QDialog::Accepted) return false;
    input = dlg.Input();
    return true;
}

}  // namespace kestrel
