/*
 * Builds the user-interface dialog: four check boxes bound to stored values through m_binder, and
 * an autostart box that shows the desktop autostart entry rather than a stored value. That box is
 * read from the entry when the dialog is built and at each Loaded, and AfterTake applies it.
 */
#include "settings_ui/CUserInterfaceDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>

#include "platform/MessageBoxes.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsSettingsDlg.h"
#include "ui/DialogKit.h"

namespace kestrel {

CUserInterfaceDlg::CUserInterfaceDlg(MessageBoxes& boxes, QWidget* parent)
    : SettingsDlg(boxes, "CUserInterfaceDlg", IDD_USER_INTERFACE, txt::kUserInterfaceCaption,
                  parent),
      m_autostart(MakeCheck(1036, txt::kAutostartCheck)),
      m_entry(QCoreApplication::applicationFilePath()) {
    auto* rows = new QGridLayout;
    QCheckBox* icon = MakeCheck(1034, txt::kBeIconCheck);
    QCheckBox* popup = MakeCheck(1035, txt::kBePopupCheck);
    QCheckBox* desktop = MakeCheck(1037, txt::kDesktopNoticesCheck);
    QCheckBox* details = MakeCheck(1038, txt::kNoticeDetailsCheck);
    rows->addWidget(icon, 0, 0);
    rows->addWidget(popup, 1, 0);
    rows->addWidget(desktop, 2, 0);
    rows->addWidget(details, 3, 0);
    rows->addWidget(m_autostart, 4, 0);
    SetRowsAndButtons(this, rows);
    m_binder.Check(icon, key::BeIcon);
    m_binder.Check(popup, key::BePopup);
    m_binder.Check(desktop, key::DesktopNotices);
    m_binder.Check(details, key::NoticeDetails);
    m_autostart->setChecked(m_entry.Enabled());
}

void CUserInterfaceDlg::Loaded() {
    // Reading the entry again shows its state at this load, not at the moment the dialog was
    // built.
    m_autostart->setChecked(m_entry.Enabled());
}

bool CUserInterfaceDlg::AfterTake(ViewSettings&) {
    const bool wanted = m_autostart->isChecked();
    // The entry is changed only when the box differs from it; if the change fails, a stop box is
    // shown and false is returned.
    if (wanted == m_entry.Enabled()) return true;
    if (m_entry.SetEnabled(wanted)) return true;
    m_boxes.Show(sjis(txt::kAutostartFailed), sjis(txt::kSettingsCaution), BoxIcon::Stop,
                 BoxButtons::Ok);
    return false;
}

}  // namespace kestrel
