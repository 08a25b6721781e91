#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrel {

class MessageBoxes;
class PasswordVault;
class SettingsStore;

// The one way to the saved log-in password: the desktop's keyring, one item per user and
// server, when it answers; otherwise the scrambled password value of the settings file as
// before. A keyring that is missing, locked, refuses or is too slow only sends the
// password to the file (and the log-in to the file's value or the dialog); the event log is
// told so once, and the user, in a box, the first time in a run that the password goes into
// the file. The password itself never goes to the log. Nothing else reads the saved
// password: the log-in asks for it when it needs it and holds it no longer.
class SavedPassword {
public:
    using LogFunction = std::function<void(std::string_view)>;

    // vault may be null: no keyring in this build or run. boxes may be null: nobody to tell.
    SavedPassword(SettingsStore& store, PasswordVault* vault, LogFunction log,
                  MessageBoxes* boxes = nullptr);

    // The password the first log-in of a run tries (empty: ask). The file's when it holds
    // one: a save the keyring takes clears the file, so a password in the file is newer than
    // any keyring item, and it moves to the keyring once the log-in succeeds with it. Else the
    // keyring's, unless the file says the last log-in asked to save none.
    std::string ForLogIn(const std::string& user, const std::string& server);
    // The file's password (unscrambled; empty when none or unreadable).
    std::string FromFile() const;
    // The keyring's password for this user and server; false when it has none or does not
    // answer.
    bool FromKeyring(const std::string& user, const std::string& server, std::string& password);
    // After a log-in that the server accepted: keep the password when asked (the keyring
    // when it answers, and then the file holds none; else the file), or forget it everywhere.
    void Keep(const std::string& user, const std::string& server, const std::string& password,
              bool save);

    // The keyring item's name for a user at a server.
    static std::string Account(const std::string& user, const std::string& server);

private:
    void KeyringUnavailable();
    void KeptInFile();

    SettingsStore& m_store;
    PasswordVault* m_vault;
    LogFunction m_log;
    MessageBoxes* m_boxes;
    bool m_told = false;
    bool m_userTold = false;
};

}  // namespace kestrel
