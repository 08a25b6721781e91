// The controller view with fake workers and dialogs: service start and stop, the log-in gate
// and the saved password, and the frame's reaction to the workers' reports.
#include <QAction>
#include <QLineEdit>
#include <QSettings>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/CKestrelView.h"
#include "app/CStatusForm.h"
#include "app/PasswordAge.h"
#include "app/PasswordChangeFlow.h"
#include "app/ServiceWorkers.h"
#include "identity/LocalIdentity.h"
#include "platform/MessageEvent.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "settings/PasswordScrambler.h"
#include "settings/SettingsStore.h"
#include "tests/app/ViewTestSupport.h"
#include "tests/fakes/FakeFrameServices.h"
#include "tests/fakes/MemoryVault.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/support/Spin.h"
#include "ui/CMainFrame.h"
#include "ui/ProgramValues.h"

namespace kestrel {
namespace {

using test::RecordingMessageBoxes;
using test::SpinFor;
using test::ViewTest;

// With mail and the chat off and the other services left at their defaults, StartService refuses
// with a single stop-icon caution box. A scrambled password sits in the file and a keyring is
// installed, yet the vault gets no request and the credentials stay empty: the refusal comes
// before any log-in.
TEST_F(ViewTest, NothingEnabledRefusesWithCautionAndNeverReadsThePassword) {
    store->Write(key::MailCheck, 0);
    store->Write(key::Chating, 0);
    std::string plain = "pw", scrambled;
    EncodePassword(PasswordDirection::Scramble, plain, scrambled);
    store->Write(key::Password, scrambled);
    test::MemoryVault vault;
    keyring = &vault;
    Build();
    // Only a log-in reads the saved password.
    EXPECT_TRUE(view->Service().CurrentCredentials().password.empty());
    view->Service().StartService();
    EXPECT_EQ(vault.requests, 0);
    // The vault is local to the test body, so the fixture must not keep a pointer to it.
    keyring = nullptr;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8(),
              "サービスを開始できません\n環境設定でネットワークサービスを何か有効にしてください");
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "注意");
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Stop);
    EXPECT_TRUE(view->Service().CurrentCredentials().password.empty());
    EXPECT_FALSE(view->ServiceRunning());
    // FirstStart reports false after the refused start.
    EXPECT_FALSE(view->Service().FirstStart());
}

// With mail off and the rest at their defaults, a start shows no box and no dialog and leaves the
// service stopped. The menu still offers Start and not Stop.
TEST_F(ViewTest, OnlyPeerChatStartsNothingQuietly) {
    store->Write(key::MailCheck, 0);
    Build();
    view->Service().StartService();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(login.shown.empty());
    EXPECT_FALSE(view->ServiceRunning());
    frame->UpdateMenuStates();
    EXPECT_TRUE(frame->Action(ID_START_SERVICE)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_STOP_SERVICE)->isEnabled());
}

// For both BeIcon values, a saved scrambled password and a default user lead to a log-in without
// the dialog. Without a keyring, one notice box tells where the password is kept. Only with BeIcon
// 0 does a second box report the result of the check.
TEST_F(ViewTest, FirstStartWithSavedPasswordSkipsTheDialog) {
    for (int beIcon : {0, 1}) {
        SCOPED_TRACE(beIcon);
        Reset();
        std::string plain = "secret", scrambled;
        ASSERT_TRUE(EncodePassword(PasswordDirection::Scramble, plain, scrambled));
        store->Write(key::Password, scrambled);
        store->Write(key::DefaultUserId, "taro");
        store->Write(key::BeIcon, beIcon);
        Build();
        values.iconise = beIcon;
        view->Service().StartService();
        EXPECT_TRUE(login.shown.empty());
        ASSERT_EQ(workers.log.verified.size(), 1u);
        EXPECT_EQ(workers.log.verified[0], (std::pair<std::string, std::string>{"taro", "secret"}));
        // No keyring here: the user is told where the password stays.
        ASSERT_EQ(boxes.boxes.size(), beIcon ? 1u : 2u);
        EXPECT_EQ(boxes.boxes[0].captionUtf8(), "お知らせ");
        if (!beIcon) {
            EXPECT_EQ(boxes.boxes[1].textUtf8(), "認証完了しました");
            EXPECT_EQ(boxes.boxes[1].captionUtf8(), "認証結果");
        }
        // Saved again after the success.
        std::string back, stored = store->GetString(key::Password);
        EncodePassword(PasswordDirection::Unscramble, back, stored);
        EXPECT_EQ(back, "secret");
        EXPECT_TRUE(view->ServiceRunning());
        ASSERT_EQ(workers.log.starts.size(), 1u);
        // The mail worker's start line holds the default server and port, the user and password,
        // then the mail interval.
        EXPECT_EQ(workers.log.starts[0], "your.pop.server:110 taro/secret 3");
    }
}

// With a keyring: at the first start the file's password wins, since a save that reaches the
// keyring clears the file: one there was saved while the keyring did not answer (or by an
// older build) and is newer. Whatever the log-in succeeded with is kept in the keyring and
// taken out of the file; a keyring that does not answer leaves the file's password working as
// before, and the user is told so. A file whose last log-in saved nothing keeps the keyring's
// item (which could not be removed then) from being used.
TEST_F(ViewTest, TheFirstStartMovesTheFilesPasswordToTheKeyring) {
    struct Case {
        const char* name;
        bool answering;
        const char* inKeyring;  // null: none
        const char* inFile;     // null: none; "": the value a log-in without saving leaves
        const char* verified;   // null: the dialog asks
        bool fileKeepsIt;
    };
    const Case cases[] = {
        {"keyring and file: the file's is newer", true, "kr", "file", "file", false},
        {"keyring only", true, "kr", nullptr, "kr", false},
        {"file only: moved", true, nullptr, "file", "file", false},
        {"keyring silent", false, nullptr, "file", "file", true},
        {"the last log-in saved nothing", true, "kr", "", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        test::MemoryVault vault;
        vault.answering = c.answering;
        // Keyring items are keyed as user@server.
        if (c.inKeyring) vault.items["taro@your.pop.server"] = c.inKeyring;
        if (c.inFile) {
            std::string plain = c.inFile, scrambled;
            ASSERT_TRUE(EncodePassword(PasswordDirection::Scramble, plain, scrambled));
            // An empty inFile is written as it is, not scrambled, which is the value a log-in
            // without saving leaves.
            store->Write(key::Password, plain.empty() ? plain : scrambled);
        }
        store->Write(key::DefaultUserId, "taro");
        keyring = &vault;
        Build();
        values.iconise = 1;
        // A cancel is queued in case the dialog asks. Only the case where the last log-in saved
        // nothing uses it.
        login.answers.push_back(std::nullopt);
        view->Service().StartService();
        if (!c.verified) {
            EXPECT_EQ(login.shown.size(), 1u);
            EXPECT_TRUE(workers.log.verified.empty());
            // When the dialog asks, nothing is checked and the keyring item is left as it was.
            EXPECT_EQ(vault.items["taro@your.pop.server"], c.inKeyring);
            // Cleared before continue because the vault is destroyed at the end of each pass.
            keyring = nullptr;
            continue;
        }
        EXPECT_TRUE(login.shown.empty());
        ASSERT_EQ(workers.log.verified.size(), 1u);
        EXPECT_EQ(workers.log.verified[0].second, c.verified);
        EXPECT_TRUE(view->ServiceRunning());
        ASSERT_EQ(workers.log.starts.size(), 1u);
        EXPECT_EQ(workers.log.starts[0],
                  "your.pop.server:110 taro/" + std::string(c.verified) + " 3");
        // The "<absent>" default tells a removed key apart from an empty value.
        std::string back, stored = store->GetString(key::Password, "<absent>");
        // With a keyring that does not answer, the file keeps the password, the vault stays empty,
        // and a single notice box tells the user.
        if (c.fileKeepsIt) {
            EncodePassword(PasswordDirection::Unscramble, back, stored);
            EXPECT_EQ(back, c.verified);
            EXPECT_TRUE(vault.items.empty());
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].captionUtf8(), "お知らせ");
        } else {
            // After a move the file's key is gone, the keyring holds the password that was
            // checked, and no box is shown.
            EXPECT_EQ(stored, "<absent>");
            EXPECT_EQ(vault.items["taro@your.pop.server"], c.verified);
            EXPECT_TRUE(boxes.boxes.empty());
        }
        keyring = nullptr;
    }
}

// The box that says the password stays in the settings file comes once in a run: not again
// at the next log-in, whatever the keyring does meanwhile.
TEST_F(ViewTest, ThePasswordInTheFileIsToldOnceARun) {
    test::MemoryVault vault;
    vault.answering = false;
    keyring = &vault;
    Build();
    values.iconise = 1;
    // Counts the boxes whose text carries the message that the password was saved in the settings
    // file.
    const auto told = [this] {
        int n = 0;
        for (const auto& box : boxes.boxes) {
            if (box.textUtf8().find("パスワードを設定ファイルに保存しました") != std::string::npos)
                ++n;
        }
        return n;
    };
    // Both log-ins ask to save the password, and with the keyring silent each one falls back to
    // the file.
    login.answers.push_back(LoginInput{"taro", "pw1", 1});
    view->Service().StartService();
    ASSERT_TRUE(view->ServiceRunning());
    EXPECT_EQ(told(), 1);
    // The password of that log-in is held while the service runs, and no longer.
    EXPECT_EQ(view->Service().CurrentCredentials().password, "pw1");
    view->Service().StopService();
    EXPECT_TRUE(view->Service().CurrentCredentials().password.empty());
    login.answers.push_back(LoginInput{"taro", "pw2", 1});
    view->Service().StartService();
    ASSERT_TRUE(view->ServiceRunning());
    // The second fallback adds no box at all: with iconise set no result box is shown, so one box
    // remains in total.
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    keyring = nullptr;
}

// The keyring holds an item, but the dialog proposes the default name, which has none. Answering
// with saving off removes the keyring item and leaves an empty value in the file rather than no
// key.
TEST_F(ViewTest, ALogInWithoutSavingForgetsTheKeyringsPasswordToo) {
    test::MemoryVault vault;
    vault.items["taro@your.pop.server"] = "kr";
    keyring = &vault;
    Build();
    // The proposed name has nothing saved, so the dialog asks; the answer says not to save.
    login.answers.push_back(LoginInput{"taro", "typed", 0});
    view->Service().StartService();
    ASSERT_EQ(login.shown.size(), 1u);
    ASSERT_TRUE(view->ServiceRunning());
    EXPECT_EQ(workers.log.verified.back().second, "typed");
    EXPECT_TRUE(vault.items.empty());
    EXPECT_EQ(store->GetString(key::Password, "<absent>"), "");
}

// Two damaged forms of the scrambled text: the last two characters cut off, and four characters
// replaced from the fifth on. In each case the credentials stay empty, the dialog asks, and
// nothing is checked.
TEST_F(ViewTest, ASavedPasswordThatDoesNotReadBackWholeIsAskedFor) {
    std::string plain = "secret", scrambled;
    ASSERT_TRUE(EncodePassword(PasswordDirection::Scramble, plain, scrambled));
    for (const std::string& stored : {scrambled.substr(0, scrambled.size() - 2),
                                      scrambled.substr(0, 4) + "0f02" + scrambled.substr(8)}) {
        SCOPED_TRACE(stored);
        Reset();
        store->Write(key::Password, stored);
        Build();
        EXPECT_TRUE(view->Service().CurrentCredentials().password.empty());
        login.answers.push_back(std::nullopt);
        view->Service().StartService();
        EXPECT_EQ(login.shown.size(), 1u);
        EXPECT_TRUE(workers.log.verified.empty());
    }
}

// The dialog proposes the default name with an empty password. Cancelling it makes no check and no
// mail worker and shows no box.
TEST_F(ViewTest, CancelledLogInStartsNothingAndSaysNothing) {
    Build();
    login.answers.push_back(std::nullopt);
    view->Service().StartService();
    ASSERT_EQ(login.shown.size(), 1u);
    EXPECT_EQ(login.shown[0].user, "your_name");
    EXPECT_TRUE(login.shown[0].password.empty());
    EXPECT_TRUE(workers.log.verified.empty());
    EXPECT_EQ(workers.log.made, 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(view->ServiceRunning());
}

// Each case switches on one service. Mail or ident alone needs the log-in, while news alone does
// not. The queued cancel means only the number of showings counts.
TEST_F(ViewTest, LogInGateGuardsMailAndIdentButNotNews) {
    struct Case {
        int mail, ident, news;
        bool asksLogIn;
    };
    for (const Case c : {Case{1, 0, 0, true}, Case{0, 1, 0, true}, Case{0, 0, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << c.mail << c.ident << c.news);
        Reset();
        store->Write(key::MailCheck, c.mail);
        store->Write(key::Identify, c.ident);
        store->Write(key::NewsCheck, c.news);
        login.answers.push_back(std::nullopt);
        Build();
        view->Service().StartService();
        EXPECT_EQ(login.shown.size(), c.asksLogIn ? 1u : 0u);
    }
}

// Failure codes -1 to -3 each add their own reason line; any other code, here -9, leaves the line
// after the newline empty. Ident is on, so a log-in is answered first. The failure then stops the
// start before any mail worker is made, and the icon shows stopped.
TEST_F(ViewTest, NewsStartFailureNamesTheReasonAndStopsTheStart) {
    struct Case {
        int result;
        const char* reason;
    } cases[] = {{-1, "(ニュースチェック用ファイルがありません)"},
                 {-2, "(タイマ設定失敗)"},
                 {-3, "(タイマ値が小さすぎます)"},
                 {-9, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Reset();
        store->Write(key::NewsCheck, 1);
        store->Write(key::Identify, 1);
        Build();
        workers.log.newsResult = c.result;
        login.answers.push_back(LoginInput{"u", "p", 0});
        view->Service().StartService();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].textUtf8(),
                  std::string("ニュースチェックのための初期化に失敗しました。\n") + c.reason);
        EXPECT_EQ(boxes.boxes[0].captionUtf8(), "初期化失敗");
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Stop);
        EXPECT_EQ(workers.log.newsAlive, 0);
        EXPECT_EQ(workers.log.made, 0);  // no mail worker after a news failure
        EXPECT_FALSE(view->ServiceRunning());
        EXPECT_EQ(view->Form().StatusIcon(), IDI_STOPPED);
    }
}

TEST_F(ViewTest, NewsRunsWithTheLoadedIntervalAndStopsWithTheService) {
    store->Write(key::NewsCheck, 1);
    store->Write(key::MailCheck, 0);
    store->Write(key::NewsTimer, 1);
    store->Write(key::NNTPServer, "news.local");
    Build();
    view->Service().StartService();
    // News alone needs no log-in.
    EXPECT_TRUE(login.shown.empty());
    ASSERT_EQ(workers.log.newsStarts.size(), 1u);
    // The news start line records the server and port 119 as the workers report them.
    EXPECT_EQ(workers.log.newsStarts[0], "news.local:119 3");
    EXPECT_TRUE(view->ServiceRunning());
    EXPECT_EQ(workers.log.newsAlive, 1);
    // A second start while running changes nothing.
    view->Service().StartService();
    // The second start while running makes no second news start.
    EXPECT_EQ(workers.log.newsStarts.size(), 1u);
    view->Service().StopService();
    EXPECT_EQ(workers.log.newsAlive, 0);
}

// The ident start records the AUTHPort and the logged-in name. Its failure shows one box, but mail
// still starts and the service runs. In the second round ident succeeds, and the stop ends its
// worker.
TEST_F(ViewTest, IdentStartsWithTheLoggedInNameAndItsFailureLetsMailStart) {
    store->Write(key::Identify, 1);
    store->Write(key::AUTHPort, 1113);
    Build();
    workers.log.identResult = false;
    login.answers.push_back(LoginInput{"hanako", "pw", 0});
    view->Service().StartService();
    ASSERT_EQ(workers.log.identStarts.size(), 1u);
    EXPECT_EQ(workers.log.identStarts[0], "1113 hanako");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8(),
              "身元確認のための初期化に失敗しました\nKestrelを再起動してください");
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "初期化");
    EXPECT_EQ(workers.log.identAlive, 0);
    EXPECT_TRUE(view->Service().MailRunning());
    EXPECT_TRUE(view->ServiceRunning());

    view->Service().StopService();
    workers.log.identResult = true;
    login.answers.push_back(LoginInput{"hanako", "pw", 0});
    view->Service().StartService();
    EXPECT_TRUE(view->Service().IdentRunning());
    EXPECT_EQ(workers.log.identAlive, 1);
    view->Service().StopService();
    EXPECT_EQ(workers.log.identAlive, 0);
}

// A last-change time long past the check days, together with a saved password, makes the first
// start show a warning and stop before the log-in, leaving the saved password unread.
TEST_F(ViewTest, OldPasswordStopsTheFirstStartOnly) {
    store->Write(key::LastTime, "2001.05.19.14.07");
    std::string plain = "pw", scrambled;
    EncodePassword(PasswordDirection::Scramble, plain, scrambled);
    store->Write(key::Password, scrambled);
    Build();
    view->Service().StartService();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "警告");
    EXPECT_TRUE(login.shown.empty());
    EXPECT_TRUE(view->Service().CurrentCredentials().password.empty());
    EXPECT_FALSE(view->ServiceRunning());
    // Started by hand: no second reminder, and the dialog asks for the password.
    login.answers.push_back(LoginInput{"u", "p", 0});
    view->Service().StartService();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(login.shown.size(), 1u);
    EXPECT_TRUE(view->ServiceRunning());
}

// A password change is refused with a box while the service runs. Once stopped, it goes to
// PSWDPort on the POP server and records old->new. A success box follows, and the time of the
// change is written.
TEST_F(ViewTest, PasswordChangeGoesToThePoppassdPortOnlyWhileStopped) {
    store->Write(key::PSWDPort, 1106);
    store->Write(key::POPServer, "mail.local");
    Build();
    login.answers.push_back(LoginInput{"taro", "old", 0});
    view->Service().StartService();
    ASSERT_TRUE(view->ServiceRunning());
    view->OnCommand(ID_CHANGE_PASSWORD);
    EXPECT_TRUE(passwords.shown.empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8(), "サービス停止後、パスワード変更してください");

    view->Service().StopService();
    passwords.answer = PasswordChangeInput{"taro", "old", "new1", "new1"};
    view->OnCommand(ID_CHANGE_PASSWORD);
    ASSERT_EQ(passwords.shown.size(), 1u);
    EXPECT_EQ(passwords.shown[0].user, "taro");
    ASSERT_EQ(workers.log.changes.size(), 1u);
    EXPECT_EQ(workers.log.changes[0], "mail.local:1106 taro old->new1");
    EXPECT_EQ(boxes.boxes.back().textUtf8(), "パスワードを変更しました");
    EXPECT_FALSE(store->GetString(key::LastTime).empty());
}

// The log-in and the password change wait for their server with the events served, so
// whatever arrives meanwhile (a tray command, the window being closed) finds a step under way:
// no second step starts, and the program does not go away under the one that runs.
TEST_F(ViewTest, AServerStepHoldsOffASecondStepAndTheExit) {
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"log-in",
         [this] {
             login.answers.push_back(LoginInput{"taro", "pw", 0});
             view->OnCommand(ID_START_SERVICE);
         }},
        {"password change",
         [this] {
             passwords.answer = PasswordChangeInput{"taro", "old", "new1", "new1"};
             view->OnCommand(ID_CHANGE_PASSWORD);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Reset();
        store->Write(key::MailCheck, 1);
        Build();
        frame->show();
        int calls = 0;
        bool heldOff = false;
        // The hook runs inside the first step's server wait. There it fires a second start, a
        // password change, Exit and close, and records whether the first step was still under way
        // and the window still shown at that moment.
        workers.duringServerStep = [&] {
            if (++calls > 1) return;  // a second step: the test fails below
            login.answers.push_back(LoginInput{"hanako", "pw2", 0});
            passwords.answer = PasswordChangeInput{"hanako", "a", "b", "b"};
            view->OnCommand(ID_START_SERVICE);
            view->OnCommand(ID_CHANGE_PASSWORD);
            frame->Exit();
            frame->close();
            heldOff = view->LoginInProgress() && frame->isVisible();
        };
        step.run();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(heldOff);
        EXPECT_TRUE(frame->isVisible());
        // Exactly one server call, a check or a change, was made in all.
        EXPECT_EQ(workers.log.verified.size() + workers.log.changes.size(), 1u);
        EXPECT_FALSE(view->LoginInProgress());
        // The hook captures this pass's locals by reference, so it must not outlive them.
        workers.duringServerStep = nullptr;
    }
}

// A saved value is replaced by an empty one when the log-in asks not to save.
TEST_F(ViewTest, SaveFlagOffDropsTheSavedPassword) {
    store->Write(key::Password, "0000");
    Build();
    login.answers.push_back(LoginInput{"hanako", "pw1", 0});
    view->Service().StartService();
    EXPECT_TRUE(view->ServiceRunning());
    EXPECT_EQ(store->GetString(key::Password), "");
    EXPECT_EQ(view->Service().CurrentCredentials().user, "hanako");
    // The typed name is not the new default.
    EXPECT_EQ(store->GetString(key::DefaultUserId), "your_name");
}

// The first log-in asks to save, runs, and sets the running icon. After the stop, the next start
// shows the dialog again, proposing the last name "hanako" with an empty password.
TEST_F(ViewTest, StopThenStartAsksAgainWithTheLastName) {
    Build();
    login.answers.push_back(LoginInput{"hanako", "pw1", 1});
    view->Service().StartService();
    ASSERT_TRUE(view->ServiceRunning());
    EXPECT_EQ(workers.log.alive, 1);
    EXPECT_EQ(view->Form().StatusIcon(), IDI_RUNNING);

    view->OnCommand(ID_STOP_SERVICE);
    EXPECT_FALSE(view->ServiceRunning());
    EXPECT_EQ(workers.log.alive, 0);
    EXPECT_EQ(view->Form().StatusIcon(), IDI_STOPPED);

    login.answers.push_back(std::nullopt);
    view->OnCommand(ID_START_SERVICE);
    ASSERT_EQ(login.shown.size(), 2u);
    EXPECT_EQ(login.shown[1].user, "hanako");
    EXPECT_TRUE(login.shown[1].password.empty());
    EXPECT_FALSE(view->ServiceRunning());
}

// When the mail worker fails to start, one box reports it. The service still counts as running,
// but MailRunning is false.
TEST_F(ViewTest, MailWorkerFailureIsReportedButTheServiceRuns) {
    Build();
    workers.log.startResult = false;
    login.answers.push_back(LoginInput{"u", "p", 0});
    view->Service().StartService();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8(), "メールチェックのための初期化に失敗しました");
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "初期化");
    EXPECT_EQ(workers.log.alive, 0);
    EXPECT_TRUE(view->ServiceRunning());
    EXPECT_FALSE(view->Service().MailRunning());
}

TEST_F(ViewTest, ReportsReachTheFrameAsIconsSoundsAndPopups) {
    Build();
    values.sound = 1;
    values.soundFile = "/tmp/ring.wav";
    login.answers.push_back(LoginInput{"u", "p", 0});
    view->Service().StartService();
    SpinFor(20);
    EXPECT_EQ(frame->CurrentIcon(), IDI_RUNNING);

    // Two identical reports posted before the loop runs give one sound and one notice. The fake
    // notice closes at once, so the icon goes back to running and a later report rings again.
    PostMessage(frame.get(), WM_UNREAD_MAIL, 3);
    PostMessage(frame.get(), WM_UNREAD_MAIL, 3);
    SpinFor(20);
    ASSERT_EQ(sound.played.size(), 1u);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].kind, 'M');
    EXPECT_EQ(cp932ToUtf8(notices.shown[0].mailText),
              "新しいメールを受信しました\n(未読メールは3件です)");
    // The popup closed: back to idle, and the next report rings again.
    EXPECT_EQ(frame->CurrentIcon(), IDI_RUNNING);
    PostMessage(frame.get(), WM_UNREAD_MAIL, 3);
    SpinFor(20);
    EXPECT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(notices.shown.size(), 2u);
}

// The report sets the mail icon, but while noticeOpen is 1 no notice is shown. Once it is cleared,
// ShowNotice shows one, and the icon goes back to stopped because the service never started here.
TEST_F(ViewTest, ShowNoticeIsIgnoredWhileOneIsOpen) {
    Build();
    frame->OnUnreadMail(2);
    values.noticeOpen = 1;
    SpinFor(20);
    EXPECT_TRUE(notices.shown.empty());
    EXPECT_EQ(frame->CurrentIcon(), IDI_MAIL);
    values.noticeOpen = 0;
    frame->ShowNotice();
    EXPECT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(frame->CurrentIcon(), IDI_STOPPED);
}

TEST(StatusForm, ReaderNamesOfEachSide) {
    // The desktop value of one side is just another program on the other.
    const struct {
        int kind;
        const char* mail;
        const char* news;
    } cases[] = {{0, "NetScape", "NetScape"}, {1, "AL-Mail", "WinVN"},  {2, "電信八号", "Others"},
                 {3, "Others", "Desktop"},    {4, "Desktop", "Others"}, {7, "Others", "Others"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(cp932ToUtf8(MailReaderName(c.kind)), c.mail);
        EXPECT_EQ(cp932ToUtf8(NewsReaderName(c.kind)), c.news);
    }
}

TEST_F(ViewTest, FormShowsReadersServersAndSwitches) {
    store->Write(key::MailReader, 7);
    store->Write(key::NewsReader, 2);
    store->Write(key::POPServer, utf8ToCp932("メール.example"));
    Build();
    // MailReader 7 and NewsReader 2 both show "Others", as in the table above. The POP server,
    // written as CP932, shows decoded.
    EXPECT_EQ(view->Form().Field(1004)->text(), QStringLiteral("Others"));
    EXPECT_EQ(view->Form().Field(1000)->text(), QStringLiteral("Others"));
    EXPECT_EQ(view->Form().Field(1005)->text(), QString::fromUtf8("メール.example"));
    EXPECT_EQ(view->Form().Field(1003)->text(), QStringLiteral("ON"));
    EXPECT_EQ(view->Form().Field(1002)->text(), QStringLiteral("OFF"));
    EXPECT_EQ(view->Form().StatusIcon(), IDI_STOPPED);
    // A check result never touches the form's texts.
    frame->OnUnreadMail(5);
    EXPECT_EQ(view->Form().Field(1003)->text(), QStringLiteral("ON"));
}

// Without a notification area, closing the window does not hide it, so the program stays
// reachable.
TEST_F(ViewTest, ClosingTheWindowKeepsTheProgramRunning) {
    Build();
    frame->show();
    frame->close();
    SpinFor(10);
    // The offscreen platform has no notification area: the window stays reachable.
    ASSERT_FALSE(frame->TrayAvailable());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->MainWindowVisible());
}

// Build copies Sound, BeIcon, BePopup and SoundFile into the frame's values. The two cases flip
// every flag, so no value can match by chance.
TEST_F(ViewTest, TheFrameValuesAreTheViewsSettings) {
    struct Case {
        int sound, beIcon, bePopup;
        const char* soundFile;
    } cases[] = {{0, 1, 0, "a.wav"}, {1, 0, 1, "b.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundFile);
        Reset();
        store->Write(key::Sound, c.sound);
        store->Write(key::BeIcon, c.beIcon);
        store->Write(key::BePopup, c.bePopup);
        store->Write(key::SoundFile, std::string(c.soundFile));
        Build();
        EXPECT_EQ(values.sound, c.sound);
        EXPECT_EQ(values.iconise, c.beIcon);
        EXPECT_EQ(values.popup, c.bePopup);
        EXPECT_EQ(values.soundFile, c.soundFile);
    }
}

TEST_F(ViewTest, ThePasswordAgeIsTheViewsClockLessTheLastChange) {
    const std::time_t changed = 1700000000;
    for (int days : {6, 7}) {
        SCOPED_TRACE(days);
        Reset();
        store->Write(key::LastTime, FormatChangeTime(changed));
        store->Write(key::PasswdCheck, 1);
        store->Write(key::CheckDays, 7);
        // Both cases are a minute past a whole day count. Six days and a minute stays under
        // CheckDays 7, so the start goes on to the dialog. Seven days and a minute reaches the
        // limit, so a warning box shows and the dialog never appears.
        clock.now = changed + days * 86400 + 60;
        Build();
        login.answers.push_back(std::nullopt);
        view->Service().StartService();
        if (days < 7) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(login.shown.size(), 1u);  // the start went on to the log-in
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].captionUtf8(), "警告");
            EXPECT_TRUE(login.shown.empty());
        }
    }
}

}  // namespace
}  // namespace kestrel
