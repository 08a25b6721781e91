#include "settings/ViewSettings.h"

#include "res/Text.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

namespace kestrel {
namespace {

// Reads one row into its field, from copy `number` of it. A row whose default depends on
// something takes it from the screen or from the fields read before it.
void ReadRow(const SettingsStore& store, const SettingKey& key, int number, ViewSettings& into,
             ScreenSize screen) {
    if (key.intField) {
        int def = key.intDefault;
        if (key.dependent == DependentDefault::ScreenWidthEighth) def = screen.width / 8;
        if (key.dependent == DependentDefault::ScreenHeightEighth) def = screen.height / 8;
        into.*key.intField = store.GetInt(key, def, number);
    } else if (key.stringField) {
        std::string def = key.dependent == DependentDefault::DefaultUserId
                              ? into.*key::DefaultUserId.stringField
                              : sjis(key.stringDefault);
        into.*key.stringField = store.GetString(key, def, number);
    }
}

void WriteRow(SettingsStore& store, const SettingKey& key, int number, const ViewSettings& from) {
    if (key.intField) store.Write(key, from.*key.intField, number);
    if (key.stringField) store.Write(key, from.*key.stringField, number);
}

}  // namespace

void ViewSettings::Load(const SettingsStore& store, ScreenSize screen) {
    // The rows whose default is another row's value come after the others.
    for (bool dependent : {false, true}) {
        for (const SettingKey* k : AllSettingKeys()) {
            if ((k->dependent == DependentDefault::DefaultUserId) == dependent)
                ReadRow(store, *k, 0, *this, screen);
        }
    }
}

void ViewSettings::Save(SettingsStore& store, SettingKind kind) const {
    for (const SettingKey* k : KeysOf(kind)) WriteRow(store, *k, 0, *this);
    store.Flush();
}

void ViewSettings::LoadCopy(const SettingsStore& store, SettingRepeat group, int number) {
    for (bool dependent : {false, true}) {
        for (const SettingKey* k : AllSettingKeys()) {
            if (k->repeat == group &&
                (k->dependent == DependentDefault::DefaultUserId) == dependent)
                ReadRow(store, *k, number, *this, {});
        }
    }
}

void ViewSettings::SaveCopy(SettingsStore& store, SettingRepeat group, int number) const {
    for (const SettingKey* k : AllSettingKeys()) {
        if (k->repeat == group) WriteRow(store, *k, number, *this);
    }
    store.Flush();
}

}  // namespace kestrel
