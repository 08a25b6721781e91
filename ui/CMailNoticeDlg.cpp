/*
 * Builds the popup shown when only mail is pending: a centred label for the mail text above a
 * receive button and a default Close button. The label starts with a template text, and InitNotice
 * replaces it with the CP932 text stored by SetMailText. Receiving mail launches the mail reader
 * and accepts the dialog; Close rejects it.
 */
#include "ui/CMailNoticeDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/QtText.h"
#include "readers/ReaderLauncher.h"
#include "res/TextsReaders.h"

namespace kestrel {

CMailNoticeDlg::CMailNoticeDlg(ReaderLauncher& launcher, QWidget* parent)
    : NoticeDlg(launcher, 163, 59, txt::kMailNoticeCaption, parent) {
    m_mail = AddCentredText("mailText", Dlu(7, 7, 149, 21));
    m_mail->setText(QString::fromUtf8(txt::kMailTextTemplate));
    QPushButton* receive = AddButton("receiveMail", txt::kReceiveMail, Dlu(7, 35, 73, 15));
    connect(receive, &QPushButton::clicked, this, [this] { OnReceiveMail(); });
    QPushButton* close = AddButton("close", txt::kCloseNotice, Dlu(102, 35, 54, 15));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CMailNoticeDlg::SetNewMail(const NewMailList& mail, const QDateTime& now) {
    // AddNewMailList may return null, and then no list exists to take a double click.
    if (QListWidget* list = AddNewMailList(NewMailLines::Of(mail, now)))
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnReceiveMail(); });
}

void CMailNoticeDlg::InitNotice() {
    // The stored text is CP932 bytes, so it is converted before it reaches the Qt label.
    m_mail->setText(FromCp932(m_mailText));
}

void CMailNoticeDlg::OnReceiveMail() {
    m_launcher.LaunchMailReader();
    accept();
}

}  // namespace kestrel
