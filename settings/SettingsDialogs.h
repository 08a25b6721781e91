#pragma once

#include <span>

#include "settings/SettingKeys.h"

namespace kestrel {

struct ViewSettings;

// The seven settings dialogs as the view's flows see them.
enum class SettingsDialogKind {
    Environment,    // 130
    Timer,          // 133
    Sound,          // 141
    UserInterface,  // 143
    Communicator,   // 138
    Broadcast,      // 155
    Places,         // 146
};

// The write a dialog's OK makes.
constexpr SettingKind KindOf(SettingsDialogKind dialog) {
    switch (dialog) {
        case SettingsDialogKind::Environment:
            return SettingKind::Environment;
        case SettingsDialogKind::Timer:
            return SettingKind::Timer;
        case SettingsDialogKind::Sound:
            return SettingKind::Sound;
        case SettingsDialogKind::UserInterface:
            return SettingKind::UserInterface;
        case SettingsDialogKind::Communicator:
            return SettingKind::Communicator;
        case SettingsDialogKind::Broadcast:
            return SettingKind::Broadcast;
        case SettingsDialogKind::Places:
            return SettingKind::Places;
    }
    return SettingKind::Own;
}

// Runs one dialog modally on a copy of the view's settings: true on OK with the dialog's
// values in `values`; false on Cancel, and then `values` is as it was. The real dialogs are
// Qt windows; view tests answer from a script.
class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;
    virtual bool Run(SettingsDialogKind kind, ViewSettings& values, bool serviceRunning) = 0;
};

// The stored values a dialog edits (its kind's rows); the view takes exactly these back after
// OK.
std::span<const SettingKey* const> DialogKeys(SettingsDialogKind kind);

}  // namespace kestrel
