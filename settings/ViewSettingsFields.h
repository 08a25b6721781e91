#pragma once

#include <span>
#include <string>

#include "settings/SettingKeys.h"

namespace kestrel {

struct ViewSettings;

// The view's copy of a stored value, found by its row of the settings table, so dialogs bind
// controls to keys and nothing copies values field by field. Null when the key has no field
// of that type in the view's copy.
int* IntField(ViewSettings& settings, const SettingKey& key);
std::string* StringField(ViewSettings& settings, const SettingKey& key);
const int* IntField(const ViewSettings& settings, const SettingKey& key);
const std::string* StringField(const ViewSettings& settings, const SettingKey& key);

// Copies the values of the given keys from one copy to another.
void CopyFields(const ViewSettings& from, ViewSettings& to,
                std::span<const SettingKey* const> keys);

// A field of another struct that holds its own copy of a stored value (the frame's sound
// settings, say), bound to the value's row. A row and a field of different types do not
// build.
template <class Target>
struct MirroredField {
    const SettingKey* key;
    int Target::*intField = nullptr;
    std::string Target::*stringField = nullptr;
};

template <class Target>
consteval MirroredField<Target> Mirror(const SettingKey& key, int Target::*field) {
    if (!key.intField) throw "not a number the settings copy holds";
    return {&key, field, nullptr};
}

template <class Target>
consteval MirroredField<Target> Mirror(const SettingKey& key, std::string Target::*field) {
    if (!key.stringField) throw "not a text the settings copy holds";
    return {&key, nullptr, field};
}

// Sets each bound field from the settings copy.
template <class Target>
void CopyMirrored(const ViewSettings& from, Target& to,
                  std::span<const MirroredField<Target>> fields) {
    for (const MirroredField<Target>& f : fields) {
        if (f.intField) to.*f.intField = *IntField(from, *f.key);
        if (f.stringField) to.*f.stringField = *StringField(from, *f.key);
    }
}

}  // namespace kestrel
