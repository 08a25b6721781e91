/*
 * Exposes the settings table, built while compiling, as spans of row pointers: all rows in table
 * order, the rows of one kind, a lookup by section and name, and the section that a numbered copy
 * of a repeating row lives in.
 */
#include "settings/SettingKeys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>
#include <vector>

#include "settings/SettingsDialogs.h"

namespace kestrel {
namespace {

template <std::size_t... I>
constexpr std::array<const SettingKey*, sizeof...(I)> RowPointers(std::index_sequence<I...>) {
    // Expands to the address of each row in turn, so the array is filled while compiling.
    return {&table::kRows[I]...};
}

constexpr auto kAllKeys = RowPointers(std::make_index_sequence<std::size(table::kRows)>());

// Each write has the fields it writes from.
static_assert(std::ranges::all_of(table::kRows, [](const SettingKey& k) {
    return k.kind == SettingKind::Own || k.intField || k.stringField;
}));

constexpr std::size_t kKinds = static_cast<std::size_t>(SettingKind::Own) + 1;

}  // namespace

std::span<const SettingKey* const> AllSettingKeys() {
    return kAllKeys;
}

std::span<const SettingKey* const> KeysOf(SettingKind kind) {
    // Grouped once, on the first call, keeping table order within each kind; the initialisation of
    // a local static is thread-safe.
    static const auto byKind = [] {
        std::array<std::vector<const SettingKey*>, kKinds> out;
        for (const SettingKey* k : kAllKeys) out[static_cast<std::size_t>(k->kind)].push_back(k);
        return out;
    }();
    return byKind[static_cast<std::size_t>(kind)];
}

std::span<const SettingKey* const> DialogKeys(SettingsDialogKind kind) {
    return KeysOf(KindOf(kind));
}

// A linear scan with exact, case-sensitive comparisons; the first matching row wins.
const SettingKey* FindSettingKey(std::string_view sectionName, std::string_view name) {
    for (const SettingKey* k : kAllKeys) {
        if (sectionName == k->section && name == k->name) return k;
    }
    return nullptr;
}

std::string SectionOf(const SettingKey& key, int number) {
    if (number == 0) return key.section;
    assert(number > 0);
    switch (key.repeat) {
        case SettingRepeat::MailAccount:
            return section::MailAccount + std::to_string(number);
        case SettingRepeat::None:
            break;
    }
    // With assertions off, such a call falls back to the row's own section.
    assert(!"a row that does not repeat has no numbered copy");
    return key.section;
}

}  // namespace kestrel
