/*
 * Shows each notice popup as a modal dialog built on the stack, filled with the new groups and the
 * mail text, then run with exec. Every popup, and the direct mail-reader launch, gets a fresh
 * launcher: the desktop reader launcher wrapped in one that records mail as seen in the shared
 * store.
 */
#include "app/QtNoticePresenter.h"

#include <QDateTime>

#include "app/MarkingReaderLauncher.h"
#include "mail/SeenMailStore.h"
#include "readers/ReaderLauncherFactory.h"
#include "ui/CMailNoticeDlg.h"
#include "ui/CNewsMailNoticeDlg.h"
#include "ui/CNewsNoticeDlg.h"

namespace kestrel {

QtNoticePresenter::QtNoticePresenter(MessageBoxes& boxes,
                                     std::function<ReaderLauncherSettings()> settings,
                                     QWidget* parent, std::shared_ptr<SeenMailStore> seen)
    : m_boxes(boxes), m_settings(std::move(settings)), m_parent(parent), m_seen(std::move(seen)) {}

void QtNoticePresenter::ShowNewsAndMail(const std::string& groups, const std::string& mailText,
                                        const NewMailList* mail) {
    auto launcher = MakeLauncher();
    CNewsMailNoticeDlg dlg(*launcher, m_parent);
    dlg.SetNewGroups(groups);
    dlg.SetMailText(mailText);
    // The mail list is optional; when given, it is passed together with the current time.
    if (mail) dlg.SetNewMail(*mail, QDateTime::currentDateTime());
    dlg.exec();
}

void QtNoticePresenter::ShowNews(const std::string& groups) {
    auto launcher = MakeLauncher();
    CNewsNoticeDlg dlg(*launcher, m_parent);
    dlg.SetNewGroups(groups);
    dlg.exec();
}

void QtNoticePresenter::ShowMail(const std::string& mailText, const NewMailList* mail) {
    auto launcher = MakeLauncher();
    CMailNoticeDlg dlg(*launcher, m_parent);
    dlg.SetMailText(mailText);
    if (mail) dlg.SetNewMail(*mail, QDateTime::currentDateTime());
    dlg.exec();
}

void QtNoticePresenter::LaunchMailReader() {
    MakeLauncher()->LaunchMailReader();
}

// Made per call. The popup takes it by reference, so it lives exactly as long as the dialog it
// serves.
std::unique_ptr<ReaderLauncher> QtNoticePresenter::MakeLauncher() {
    return std::make_unique<MarkingReaderLauncher>(MakeDesktopReaderLauncher(m_settings, m_boxes),
                                                   m_seen);
}

}  // namespace kestrel
