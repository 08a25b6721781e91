#include "settings/SavedPassword.h"

#include <utility>

#include "platform/MessageBoxes.h"
#include "platform/PasswordVault.h"
#include "res/Cp932.h"
#include "res/Text.h"
#include "res/TextsLogin.h"
#include "settings/PasswordScrambler.h"
#include "settings/SettingsStore.h"

namespace kestrel {
namespace {

// Read in place of a value the file lacks; a scrambled password is hexadecimal digits.
const std::string kNoValue = "\x01";

}  // namespace

SavedPassword::SavedPassword(SettingsStore& store, PasswordVault* vault, LogFunction log,
                             MessageBoxes* boxes)
    : m_store(store), m_vault(vault), m_log(std::move(log)), m_boxes(boxes) {}

std::string SavedPassword::Account(const std::string& user, const std::string& server) {
    return user + "@" + server;
}

void SavedPassword::KeyringUnavailable() {
    if (m_told) return;
    m_told = true;
    if (m_log) m_log("The keyring is not available; the saved password stays in the settings file");
}

void SavedPassword::KeptInFile() {
    if (m_userTold || !m_boxes) return;
    m_userTold = true;
    // Told, not asked: the log-in and the checks after it go on while the box is up.
    m_boxes->Tell(FillText(sjis(txt::kPasswordKeptInFile), {utf8ToCp932(m_store.FilePath())}),
                  sjis(txt::kPasswordKeptInFileCaption), BoxIcon::Information);
}

std::string SavedPassword::ForLogIn(const std::string& user, const std::string& server) {
    std::string scrambled = m_store.GetString(key::Password, kNoValue);
    if (scrambled != kNoValue) {
        std::string plain;
        EncodePassword(PasswordDirection::Unscramble, plain, scrambled);
        if (!plain.empty()) return plain;
        // An empty value is what a log-in that saved nothing leaves; a keyring that did not
        // answer then may still hold the password it was told to forget.
        if (scrambled.empty()) return {};
    }
    std::string kept;
    FromKeyring(user, server, kept);
    return kept;
}

std::string SavedPassword::FromFile() const {
    std::string scrambled = m_store.GetString(key::Password);
    std::string plain;
    EncodePassword(PasswordDirection::Unscramble, plain, scrambled);
    return plain;
}

bool SavedPassword::FromKeyring(const std::string& user, const std::string& server,
                                std::string& password) {
    if (!m_vault) return false;
    std::string found;
    switch (m_vault->Read(Account(user, server), found)) {
        case PasswordVault::Outcome::Done:
            password = std::move(found);
            return true;
        case PasswordVault::Outcome::NotFound:
            return false;
        case PasswordVault::Outcome::Unavailable:
            KeyringUnavailable();
            return false;
    }
    return false;
}

void SavedPassword::Keep(const std::string& user, const std::string& server,
                         const std::string& password, bool save) {
    const std::string account = Account(user, server);
    if (!save) {
        if (m_vault && m_vault->Remove(account) == PasswordVault::Outcome::Unavailable)
            KeyringUnavailable();
        m_store.Write(key::Password, std::string());
        m_store.Flush();
        return;
    }
    if (m_vault) {
        if (m_vault->Write(account, password) == PasswordVault::Outcome::Done) {
            m_store.Remove(key::Password);
            m_store.Flush();
            return;
        }
        KeyringUnavailable();
    }
    std::string plain = password;
    std::string scrambled;
    EncodePassword(PasswordDirection::Scramble, plain, scrambled);
    m_store.Write(key::Password, scrambled);
    m_store.Flush();
    // A password the file cannot hold (too long, not ASCII) is saved nowhere: nothing to tell.
    if (!scrambled.empty()) KeptInFile();
}

}  // namespace kestrel
