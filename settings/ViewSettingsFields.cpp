/*
 * Finds the field of a ViewSettings that a settings-table row points to, through the row's member
 * pointers, in mutable and const forms, and copies the fields of a list of rows from one settings
 * copy to another.
 */
#include "settings/ViewSettingsFields.h"

#include "settings/ViewSettings.h"

namespace kestrel {

int* IntField(ViewSettings& settings, const SettingKey& key) {
    return key.intField ? &(settings.*key.intField) : nullptr;
}

std::string* StringField(ViewSettings& settings, const SettingKey& key) {
    return key.stringField ? &(settings.*key.stringField) : nullptr;
}

const int* IntField(const ViewSettings& settings, const SettingKey& key) {
    return key.intField ? &(settings.*key.intField) : nullptr;
}

const std::string* StringField(const ViewSettings& settings, const SettingKey& key) {
    return key.stringField ? &(settings.*key.stringField) : nullptr;
}

void CopyFields(const ViewSettings& from, ViewSettings& to,
                std::span<const SettingKey* const> keys) {
    // A row with neither member pointer is skipped, and a row with both has both copied.
    for (const SettingKey* k : keys) {
        if (k->intField) to.*k->intField = from.*k->intField;
        if (k->stringField) to.*k->stringField = from.*k->stringField;
    }
}

}  // namespace kestrel
