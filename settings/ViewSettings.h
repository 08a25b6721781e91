#pragma once

#include <string>

namespace kestrel {

class SettingsStore;

// Which write a stored value belongs to: one of the seven settings dialogs, one of the two
// switches of the menu, the window's position, or none (values their own code writes).
enum class SettingKind {
    Environment,
    Timer,
    Sound,
    UserInterface,
    Communicator,
    Broadcast,
    Places,
    CheckSaver,
    AutoUpdate,
    Position,
    Own,
};

// Groups of values that repeat under numbered sections, key for key.
enum class SettingRepeat {
    None,
    MailAccount,  // the mail log-in: server, port, TLS, protocol, user, password
};

// What the defaults that depend on the screen are taken from; none known: 0.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The in-memory copy of the settings the main form view works with, and the application's
// sound and window-behaviour settings. Texts are CP932. Field names are the stored names; the
// settings table (SettingKeys.h) ties each field to its stored value. The defaults are the
// table's alone: a copy holds zeros and empty texts until Load, never a default of its own.
struct ViewSettings {
    // Environment
    std::string NNTPServer;
    std::string POPServer;
    std::string NewsFile;
    std::string MailFile;
    std::string DefaultUserId;
    int NNTPPort = 0;
    int POPPort = 0;
    int AUTHPort = 0;
    int PSWDPort = 0;
    int NewsReader = 0;
    int MailReader = 0;
    int NewsCheck = 0;
    int MailCheck = 0;
    int Identify = 0;
    int PasswdCheck = 0;
    int POPSecurity = 0;
    int MailProtocol = 0;
    int NNTPSecurity = 0;
    std::string TLSCAFile;
    int debug = 0;  // read at start-up only
    // No password: the saved one is read only by the log-in, through SavedPassword.

    // PeerChat
    int ChatPort = 0;
    int Chating = 0;
    std::string AliaseName;
    int CheckSaver = 0;
    std::string BroadIPs;  // list in its stored form
    int AutoUpdate = 0;

    // WhereIs
    std::string Places;  // list in its stored form

    // Timer
    int NewsTimer = 0;
    int MailTimer = 0;
    int CheckDays = 0;

    // Application: Sound, UserInterface, and the window's place at the last exit
    int Sound = 0;
    std::string SoundFile;
    int BeIcon = 0;
    int BePopup = 0;
    int DesktopNotices = 0;
    int NoticeDetails = 0;
    int left = 0;
    int top = 0;

    // Every field from the store with its default; `AliaseName` falls back on the
    // `DefaultUserId` just read, the position on an eighth of the screen, and a news interval
    // below 3 minutes becomes 3.
    void Load(const SettingsStore& store, ScreenSize screen = {});

    // The fields of one kind, each in the order the table gives, and then flushed to the file.
    void Save(SettingsStore& store, SettingKind kind) const;

    // Copy `number` (1 and up) of a repeating group: its fields read from or written to the
    // group's numbered section, with the same defaults; the other fields are left as they are.
    void LoadCopy(const SettingsStore& store, SettingRepeat group, int number);
    void SaveCopy(SettingsStore& store, SettingRepeat group, int number) const;
};

}  // namespace kestrel
