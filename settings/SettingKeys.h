#pragma once

#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "res/Ids.h"
#include "res/TextsCore.h"
#include "res/TextsSettings.h"
#include "settings/ViewSettings.h"

namespace kestrel {

enum class SettingType { Int, String };

// Defaults that are not fixed: the reader supplies them with the input they depend on.
enum class DependentDefault {
    None,
    DefaultUserId,       // the `Environment`/`DefaultUserId` value read just before
    ScreenWidthEighth,   // screen width / 8
    ScreenHeightEighth,  // screen height / 8
};

// One stored value, one row of the settings table: where it lives, its type, its default and
// the range a read brings it into; the write it belongs to and its field in the settings copy;
// what an old kestrel.ini that lacks it means; and the group it repeats with, if any. String
// defaults are fixed texts in UTF-8 (used through sjis()).
struct SettingKey {
    const char* section;
    const char* name;
    SettingType type;
    int intDefault = 0;
    const char* stringDefault = "";
    int minValue = INT_MIN;
    int maxValue = INT_MAX;
    DependentDefault dependent = DependentDefault::None;
    SettingKind kind = SettingKind::Own;
    // The field of ViewSettings that holds the value (the one of the row's type); both null
    // for a value the copy does not hold.
    int ViewSettings::*intField = nullptr;
    std::string ViewSettings::*stringField = nullptr;
    // Null: the old file never had the key, and moving it in leaves the key alone.
    const char* oldFileDefault = nullptr;
    SettingRepeat repeat = SettingRepeat::None;

    // Builders for the table's rows.
    constexpr SettingKey Clamped(int min, int max) const {
        SettingKey k = *this;
        k.minValue = min;
        k.maxValue = max;
        return k;
    }
    constexpr SettingKey DefaultFrom(DependentDefault from) const {
        SettingKey k = *this;
        k.dependent = from;
        return k;
    }
    constexpr SettingKey OldDefault(const char* utf8) const {
        SettingKey k = *this;
        k.oldFileDefault = utf8;
        return k;
    }
    constexpr SettingKey Repeats(SettingRepeat group) const {
        SettingKey k = *this;
        k.repeat = group;
        return k;
    }
};

namespace section {
inline constexpr char Environment[] = "Environment";
inline constexpr char PeerChat[] = "PeerChat";
inline constexpr char WhereIs[] = "WhereIs";
inline constexpr char Timer[] = "Timer";
inline constexpr char Sound[] = "Sound";
inline constexpr char UserInterface[] = "UserInterface";
inline constexpr char Position[] = "Position";
// Copy n of the mail account group is [MailAccount<n>].
inline constexpr char MailAccount[] = "MailAccount";
}  // namespace section

namespace table {
constexpr SettingKey Int(SettingKind kind, const char* sec, const char* name, int def,
                         int ViewSettings::*field = nullptr) {
    SettingKey k{sec, name, SettingType::Int, def};
    k.kind = kind;
    k.intField = field;
    return k;
}
constexpr SettingKey Str(SettingKind kind, const char* sec, const char* name, const char* def,
                         std::string ViewSettings::*field = nullptr) {
    SettingKey k{sec, name, SettingType::String, 0, def};
    k.kind = kind;
    k.stringField = field;
    return k;
}

using enum SettingKind;
using V = ViewSettings;
constexpr SettingRepeat kAccount = SettingRepeat::MailAccount;

// Every stored value the program knows. The rows of one kind are written in the order they
// stand here, and then flushed to the file at once.
inline constexpr SettingKey kRows[] = {
    // The environment dialog.
    Str(Environment, section::Environment, "NNTPServer", txt::kDefaultNNTPServer, &V::NNTPServer)
        .OldDefault(""),
    Str(Environment, section::Environment, "POPServer", txt::kDefaultPOPServer, &V::POPServer)
        .OldDefault("")
        .Repeats(kAccount),
    Int(Environment, section::Environment, "NNTPPort", 119, &V::NNTPPort).OldDefault("119"),
    Int(Environment, section::Environment, "POPPort", 110, &V::POPPort)
        .OldDefault("110")
        .Repeats(kAccount),
    Int(Environment, section::Environment, "AUTHPort", 113, &V::AUTHPort).OldDefault("113"),
    Int(Environment, section::Environment, "PSWDPort", 106, &V::PSWDPort).OldDefault("106"),
    Int(Environment, section::Environment, "NewsCheck", 0, &V::NewsCheck).OldDefault("0"),
    Int(Environment, section::Environment, "MailCheck", 1, &V::MailCheck).OldDefault("0"),
    Str(Environment, section::Environment, "NewsFile", txt::kDefaultNewsFile, &V::NewsFile)
        .OldDefault(""),
    Str(Environment, section::Environment, "MailFile", txt::kDefaultMailFile, &V::MailFile)
        .OldDefault(""),
    Int(Environment, section::Environment, "Identify", 0, &V::Identify).OldDefault("0"),
    Int(Environment, section::Environment, "PasswdCheck", 1, &V::PasswdCheck).OldDefault("0"),
    Str(Environment, section::Environment, "DefaultUserId", txt::kDefaultUserId, &V::DefaultUserId)
        .OldDefault("")
        .Repeats(kAccount),
    // A file with no stored reader choice gets the desktop's own applications; a stored
    // choice stays what it was.
    Int(Environment, section::Environment, "NewsReader", kNewsReaderDesktop, &V::NewsReader)
        .OldDefault("2"),
    Int(Environment, section::Environment, "MailReader", kMailReaderDesktop, &V::MailReader)
        .OldDefault("2"),
    // TLS to the servers: 0 none, 1 STLS / STARTTLS after the greeting, 2 TLS from the first
    // byte. Values outside are brought into 0..2 when read.
    Int(Environment, section::Environment, "POPSecurity", 0, &V::POPSecurity)
        .Clamped(0, 2)
        .Repeats(kAccount),
    // How the mail is counted: 0 POP3, 1 IMAP (same server, port, TLS choice and account).
    Int(Environment, section::Environment, "MailProtocol", 0, &V::MailProtocol)
        .Clamped(0, 1)
        .Repeats(kAccount),
    Int(Environment, section::Environment, "NNTPSecurity", 0, &V::NNTPSecurity).Clamped(0, 2),
    // A CA file trusted besides the system's store; empty for none.
    Str(Environment, section::Environment, "TLSCAFile", "", &V::TLSCAFile),

    // Shorter news intervals are raised to 3 minutes when read.
    Int(Timer, section::Timer, "NewsTimer", 10, &V::NewsTimer).Clamped(3, INT_MAX).OldDefault("10"),
    Int(Timer, section::Timer, "MailTimer", 3, &V::MailTimer).OldDefault("3"),
    Int(Timer, section::Timer, "CheckDays", 7, &V::CheckDays).OldDefault("7"),

    Str(Sound, section::Sound, "SoundFile", txt::kDefaultSoundFile, &V::SoundFile).OldDefault(""),
    Int(Sound, section::Sound, "Sound", 1, &V::Sound).OldDefault("0"),

    Int(UserInterface, section::UserInterface, "BeIcon", 1, &V::BeIcon).OldDefault("0"),
    Int(UserInterface, section::UserInterface, "BePopup", 1, &V::BePopup).OldDefault("0"),
    // Notices through the desktop's notification server (1) instead of the popups (0); and
    // whether they name sender and subject (1) or give the count alone (0).
    Int(UserInterface, section::UserInterface, "DesktopNotices", 0, &V::DesktopNotices)
        .Clamped(0, 1),
    Int(UserInterface, section::UserInterface, "NoticeDetails", 1, &V::NoticeDetails).Clamped(0, 1),

    Str(Communicator, section::PeerChat, "AliaseName", "", &V::AliaseName)
        .DefaultFrom(DependentDefault::DefaultUserId)
        .OldDefault(""),
    Int(Communicator, section::PeerChat, "ChatPort", 2425, &V::ChatPort).OldDefault("2425"),
    Int(Communicator, section::PeerChat, "Chating", 1, &V::Chating).OldDefault("1"),

    Str(Broadcast, section::PeerChat, "BroadIPs", "", &V::BroadIPs),  // a list, stored form
    Str(Places, section::WhereIs, "Places", txt::kDefaultPlaces, &V::Places)
        .OldDefault(txt::kDefaultPlaces),

    // The two switches of the menu.
    Int(CheckSaver, section::PeerChat, "CheckSaver", 1, &V::CheckSaver),
    Int(AutoUpdate, section::PeerChat, "AutoUpdate", 1, &V::AutoUpdate),

    // Where the window was at the last exit.
    Int(Position, section::Position, "top", 0, &V::top)
        .DefaultFrom(DependentDefault::ScreenHeightEighth)
        .OldDefault("80"),
    Int(Position, section::Position, "left", 0, &V::left)
        .DefaultFrom(DependentDefault::ScreenWidthEighth)
        .OldDefault("80"),

    // Read here, written by their own code: the saved password is the log-in's alone
    // (SavedPassword) and never held in the copy; the time of the last password change is
    // the password age check's; the trace switch is set by hand.
    Str(Own, section::Environment, "Password", "").Repeats(kAccount),
    Str(Own, section::Environment, "LastTime", "").OldDefault(""),
    Int(Own, section::Environment, "debug", 0, &V::debug).OldDefault("0"),
};

// The index of a row, found while compiling: a name not in the table does not build.
consteval std::size_t Row(std::string_view name) {
    std::size_t found = std::size(kRows);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (name != kRows[i].name) continue;
        if (found != std::size(kRows)) throw "two rows of one name";
        found = i;
    }
    if (found == std::size(kRows)) throw "no row of that name";
    return found;
}
}  // namespace table

// The rows by name, for code that reads or writes one value.
namespace key {
#define KESTREL_SETTING_ROW(name) \
    inline constexpr const SettingKey& name = table::kRows[table::Row(#name)]
KESTREL_SETTING_ROW(NNTPServer);
KESTREL_SETTING_ROW(POPServer);
KESTREL_SETTING_ROW(NewsFile);
KESTREL_SETTING_ROW(MailFile);
KESTREL_SETTING_ROW(DefaultUserId);
KESTREL_SETTING_ROW(NNTPPort);
KESTREL_SETTING_ROW(POPPort);
KESTREL_SETTING_ROW(AUTHPort);
KESTREL_SETTING_ROW(PSWDPort);
KESTREL_SETTING_ROW(NewsReader);
KESTREL_SETTING_ROW(MailReader);
KESTREL_SETTING_ROW(NewsCheck);
KESTREL_SETTING_ROW(MailCheck);
KESTREL_SETTING_ROW(Identify);
KESTREL_SETTING_ROW(PasswdCheck);
KESTREL_SETTING_ROW(Password);
KESTREL_SETTING_ROW(LastTime);
KESTREL_SETTING_ROW(debug);
KESTREL_SETTING_ROW(POPSecurity);
KESTREL_SETTING_ROW(NNTPSecurity);
KESTREL_SETTING_ROW(MailProtocol);
KESTREL_SETTING_ROW(TLSCAFile);
KESTREL_SETTING_ROW(ChatPort);
KESTREL_SETTING_ROW(Chating);
KESTREL_SETTING_ROW(AliaseName);
KESTREL_SETTING_ROW(CheckSaver);
KESTREL_SETTING_ROW(BroadIPs);
KESTREL_SETTING_ROW(AutoUpdate);
KESTREL_SETTING_ROW(Places);
KESTREL_SETTING_ROW(NewsTimer);
KESTREL_SETTING_ROW(MailTimer);
KESTREL_SETTING_ROW(CheckDays);
KESTREL_SETTING_ROW(Sound);
KESTREL_SETTING_ROW(SoundFile);
KESTREL_SETTING_ROW(BeIcon);
KESTREL_SETTING_ROW(BePopup);
KESTREL_SETTING_ROW(DesktopNotices);
KESTREL_SETTING_ROW(NoticeDetails);
KESTREL_SETTING_ROW(left);
KESTREL_SETTING_ROW(top);
#undef KESTREL_SETTING_ROW
}  // namespace key

// Every stored value the program reads, in the order of the settings table.
std::span<const SettingKey* const> AllSettingKeys();

// The rows of one kind, in the order they are written.
std::span<const SettingKey* const> KeysOf(SettingKind kind);

// The descriptor of section/name (exact names), or nullptr.
const SettingKey* FindSettingKey(std::string_view sectionName, std::string_view name);

// Where copy `number` of a row lives: its own section for 0, the numbered section of its
// repeating group ("MailAccount2") for 1 and up. Only rows of a repeating group have copies.
std::string SectionOf(const SettingKey& key, int number);

}  // namespace kestrel
