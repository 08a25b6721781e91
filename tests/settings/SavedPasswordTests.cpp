// Where the saved password goes: the keyring when it answers, the settings file otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PasswordVault.h"
#include "settings/PasswordScrambler.h"
#include "settings/SavedPassword.h"
#include "settings/SettingsStore.h"
#include "tests/fakes/MemoryVault.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/settings/SettingsTestSupport.h"

namespace kestrel {
namespace {

using Outcome = PasswordVault::Outcome;

using test::MemoryVault;

class SavedPasswordTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearSettingsFile(); }
    SavedPassword Make(PasswordVault* vault) {
        return SavedPassword(store, vault,
                             [this](std::string_view line) { log.emplace_back(line); });
    }
    std::string FileValue() { return store.GetString(key::Password, "<absent>"); }
    static std::string Scrambled(std::string plain) {
        std::string out;
        EncodePassword(PasswordDirection::Scramble, plain, out);
        return out;
    }

    SettingsStore store;
    MemoryVault vault;
    std::vector<std::string> log;
};

TEST_F(SavedPasswordTest, AnAnsweringKeyringTakesThePasswordAndTheFileHoldsNone) {
    store.Write(key::Password, Scrambled("old"));
    SavedPassword saved = Make(&vault);
    EXPECT_EQ(saved.FromFile(), "old");
    std::string got;
    EXPECT_FALSE(saved.FromKeyring("taro", "pop.example", got));

    // The first log-in that succeeds with the file's password moves it.
    saved.Keep("taro", "pop.example", "old", true);
    EXPECT_EQ(FileValue(), "<absent>");
    EXPECT_EQ(test::FileText(store.FilePath()).find("Password"), std::string::npos);
    ASSERT_TRUE(saved.FromKeyring("taro", "pop.example", got));
    EXPECT_EQ(got, "old");
    // One item per user and server.
    saved.Keep("taro", "pop2.example", "other", true);
    saved.Keep("hanako", "pop.example", test::Sj("パスワード"), true);
    EXPECT_EQ(vault.items.size(), 3u);
    ASSERT_TRUE(saved.FromKeyring("taro", "pop.example", got));
    EXPECT_EQ(got, "old");
    ASSERT_TRUE(saved.FromKeyring("hanako", "pop.example", got));
    EXPECT_EQ(got, test::Sj("パスワード"));

    // Not saving forgets it in both places.
    saved.Keep("taro", "pop.example", "old", false);
    EXPECT_FALSE(saved.FromKeyring("taro", "pop.example", got));
    EXPECT_EQ(FileValue(), "");
    EXPECT_TRUE(log.empty());
}

TEST_F(SavedPasswordTest, WithoutAnAnsweringKeyringTheFileKeepsItAsBeforeAndTheLogSaysSoOnce) {
    for (const bool haveVault : {true, false}) {
        SCOPED_TRACE(haveVault);
        test::ClearSettingsFile();
        log.clear();
        vault.answering = false;
        SavedPassword saved = Make(haveVault ? &vault : nullptr);
        std::string got = "untouched";
        EXPECT_FALSE(saved.FromKeyring("taro", "pop.example", got));
        EXPECT_EQ(got, "untouched");
        saved.Keep("taro", "pop.example", "s3cret", true);
        EXPECT_EQ(FileValue(), Scrambled("s3cret"));
        saved.Keep("taro", "pop.example", "s3cret", false);
        EXPECT_EQ(FileValue(), "");
        saved.Keep("taro", "pop.example", "s3cret", true);
        EXPECT_EQ(saved.FromFile(), "s3cret");
        // Told once (and only when there was a keyring to miss), never with the password.
        ASSERT_EQ(log.size(), haveVault ? 1u : 0u);
        for (const std::string& line : log) {
            EXPECT_NE(line.find("keyring"), std::string::npos) << line;
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        }
    }
}

TEST_F(SavedPasswordTest, AKeyringThatStopsAnsweringSendsTheNextSaveToTheFile) {
    SavedPassword saved = Make(&vault);
    saved.Keep("taro", "pop.example", "first", true);
    EXPECT_EQ(FileValue(), "<absent>");
    vault.answering = false;
    saved.Keep("taro", "pop.example", "second", true);
    EXPECT_EQ(FileValue(), Scrambled("second"));
    EXPECT_EQ(log.size(), 1u);
    vault.answering = true;
    saved.Keep("taro", "pop.example", "third", true);
    EXPECT_EQ(FileValue(), "<absent>");
    EXPECT_EQ(vault.items["taro@pop.example"], "third");
}

// What the first log-in of a run tries. The file's password is newer than the keyring's
// item (a save the keyring takes clears the file), so it wins and is the one that moves; an
// empty value in the file is a log-in that saved nothing, and a keyring item that could not be
// removed then is not used.
TEST_F(SavedPasswordTest, TheFirstLogInTriesTheFilesPasswordElseTheKeyrings) {
    struct Case {
        const char* name;
        const char* file;  // scrambled value in the file; null: none
        bool answering;
        const char* inKeyring;  // null: none
        const char* tried;
    };
    const std::string fileValue = Scrambled("file");
    const Case cases[] = {
        {"both", fileValue.c_str(), true, "kr", "file"},
        {"file only", fileValue.c_str(), true, nullptr, "file"},
        {"keyring only", nullptr, true, "kr", "kr"},
        {"neither", nullptr, true, nullptr, ""},
        {"keyring silent", fileValue.c_str(), false, "kr", "file"},
        {"saved nothing last time", "", true, "kr", ""},
        {"a file value cut short", "00e30", true, "kr", "kr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearSettingsFile();
        MemoryVault keyring;
        keyring.answering = c.answering;
        if (c.inKeyring) keyring.items["taro@pop.example"] = c.inKeyring;
        if (c.file) store.Write(key::Password, std::string(c.file));
        SavedPassword saved = Make(&keyring);
        EXPECT_EQ(saved.ForLogIn("taro", "pop.example"), c.tried);
    }
}

// The first time in a run that the password goes into the settings file, and only then, the
// user is told in a box where it is; never with the password, never when the keyring took it
// or when the file could not hold it either.
TEST_F(SavedPasswordTest, ThePasswordGoingIntoTheFileIsToldOnceInABox) {
    test::RecordingMessageBoxes boxes;
    SavedPassword saved(store, &vault, nullptr, &boxes);
    saved.Keep("taro", "pop.example", "s3cret", true);
    saved.Keep("taro", "pop.example", "s3cret", false);
    EXPECT_TRUE(boxes.boxes.empty());

    vault.answering = false;
    // More than the file can hold: saved nowhere, so nothing to tell.
    saved.Keep("taro", "pop.example", std::string(17, 'p'), true);
    EXPECT_EQ(FileValue(), "");
    EXPECT_TRUE(boxes.boxes.empty());

    saved.Keep("taro", "pop.example", "s3cret", true);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(
        boxes.boxes[0].textUtf8(),
        "キーリングを利用できないため、パスワードを設定ファイルに保存しました。\n"
        "(ファイル名：" +
            store.FilePath() +
            ")\n"
            "キーリングを利用できるときにログインすると、パスワードはキーリングに移されます。");
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "お知らせ");
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(boxes.boxes[0].text.find("s3cret"), std::string::npos);

    saved.Keep("taro", "pop.example", "other", true);
    vault.answering = true;
    saved.Keep("taro", "pop.example", "third", true);
    vault.answering = false;
    saved.Keep("taro", "pop.example", "fourth", true);
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // No keyring at all: the same.
    test::RecordingMessageBoxes noKeyringBoxes;
    SavedPassword fileOnly(store, nullptr, nullptr, &noKeyringBoxes);
    fileOnly.Keep("taro", "pop.example", "s3cret", true);
    EXPECT_EQ(noKeyringBoxes.boxes.size(), 1u);
}

}  // namespace
}  // namespace kestrel
