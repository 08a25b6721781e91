/*
 * Base class for dialogs that edit one stored list. Loaded decodes the key's text into rows of
 * m_list, and AfterTake encodes the rows, in display order, back into that key of the taken copy.
 * Derived constructors create m_list, which Loaded uses.
 */
#include "settings_ui/ListSettingDlg.h"

#include <QListWidget>

#include "platform/QtText.h"
#include "settings/ListCodec.h"
#include "settings/ViewSettingsFields.h"

namespace kestrel {

ListSettingDlg::ListSettingDlg(MessageBoxes& boxes, const char* className, int resourceId,
                               const char* captionUtf8, const SettingKey& key, QWidget* parent)
    : SettingsDlg(boxes, className, resourceId, captionUtf8, parent), m_key(key) {}

void ListSettingDlg::Loaded() {
    m_list->clear();
    for (const std::string& item : DecodeList(*StringField(Values(), m_key)))
        m_list->addItem(FromCp932(item));
}

bool ListSettingDlg::AfterTake(ViewSettings& taken) {
    std::vector<std::string> items;
    for (int i = 0; i < m_list->count(); ++i) items.push_back(ToCp932(m_list->item(i)->text()));
    *StringField(taken, m_key) = EncodeList(items);
    return true;
}

}  // namespace kestrel
