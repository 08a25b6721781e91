/*
 * Builds the popup for pending news and mail. The news controls come from NewsNoticeDlg, and below
 * them are a centred mail label and the receive and default Close buttons. InitNotice first runs
 * the base's news setup, then replaces the label's template text with the stored CP932 mail text.
 * Receiving mail launches the reader, but the popup closes only when no news is left.
 */
#include "ui/CNewsMailNoticeDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/QtText.h"
#include "readers/ReaderLauncher.h"
#include "res/TextsReaders.h"

namespace kestrel {

CNewsMailNoticeDlg::CNewsMailNoticeDlg(ReaderLauncher& launcher, QWidget* parent)
    : NewsNoticeDlg(launcher, 163, 151, txt::kNewsMailNoticeCaption, parent) {
    // The news controls take the upper part, and the mail controls are placed below them.
    BuildNewsControls(Dlu(7, 6, 149, 9), Dlu(7, 18, 149, 57), Dlu(7, 109, 73, 15));
    m_mail = AddCentredText("mailText", Dlu(7, 82, 149, 21));
    m_mail->setText(QString::fromUtf8(txt::kMailTextTemplate));
    QPushButton* receive = AddButton("receiveMail", txt::kReceiveMail, Dlu(7, 128, 73, 15));
    connect(receive, &QPushButton::clicked, this, [this] { OnReceiveMail(); });
    QPushButton* close = AddButton("close", txt::kCloseNotice, Dlu(102, 128, 54, 15));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CNewsMailNoticeDlg::SetNewMail(const NewMailList& mail, const QDateTime& now) {
    // No list is added when AddNewMailList returns null, so there is no double-click handler
    // either.
    if (QListWidget* list = AddNewMailList(NewMailLines::Of(mail, now)))
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnReceiveMail(); });
}

void CNewsMailNoticeDlg::InitNotice() {
    // The base fills in the news part first; only the mail text is added here.
    NewsNoticeDlg::InitNotice();
    m_mail->setText(FromCp932(m_mailText));
}

void CNewsMailNoticeDlg::OnReceiveMail() {
    m_launcher.LaunchMailReader();
    // With groups still listed the popup stays for "記事を読む".
    if (NoNews()) accept();
}

}  // namespace kestrel
