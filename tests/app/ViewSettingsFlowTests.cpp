// The view's settings flows with scripted dialogs: what OK keeps, writes and sets going, and
// that Cancel changes nothing.
#include <QComboBox>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CStatusForm.h"
#include "chat_ui/PeerChatLink.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "tests/app/ViewTestSupport.h"
#include "tests/fakes/ScriptedSettingsDialogs.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::SpinFor;
using test::SpinUntil;

// A chat link that only counts BroadcastListChanged calls, into an int the test owns, so the count
// outlives the chat that the view owns and destroys. Start always succeeds, both windows always
// report closed, and the other calls do nothing.
class CountingChat final : public PeerChatLink {
public:
    explicit CountingChat(int& changes) : m_changes(changes) {}
    bool Start() override { return true; }
    void Stop() override {}
    void PresenceChanged() override {}
    void BroadcastListChanged() override { ++m_changes; }
    bool ChatWindowOpen() const override { return false; }
    bool MemberListOpen() const override { return false; }
    void OpenChatWindow() override {}
    void OpenMemberList(bool) override {}

private:
    int& m_changes;
};

// What the file holds, read past the store.
QVariant Stored(const char* group, const char* name) {
    // Opens the same settings scope the store writes to, so a value one of the flows wrote can be
    // checked without going through ViewSettings.
    QSettings raw(QStringLiteral("Harrowgate"), QStringLiteral("Kestrel"));
    // sync reloads the persistent storage before the read, so writes made through the store's own
    // QSettings object are seen here.
    raw.sync();
    // Keys are "group/name": Stored("Timer", "MailTimer") reads "Timer/MailTimer". An absent key
    // gives an invalid QVariant, which the tests check with isValid.
    return raw.value(QLatin1String(group) + QLatin1Char('/') + QLatin1String(name));
}

class SettingsFlowTest : public test::ViewTest {
protected:
    // The scripted dialogs are installed after the base SetUp so every Build in this fixture gets
    // them. A test that wants none sets settingsDialogs to nullptr before building, as
    // CommandsAreOfferedOnlyWithDialogs does.
    void SetUp() override {
        ViewTest::SetUp();
        settingsDialogs = &dialogs;
    }
    // An answer edits the dialog's copy of the settings and returns whether the user pressed OK.
    // CancelChangesNothing queues one before each command and expects one showing per command.
    void Answer(test::ScriptedSettingsDialogs::Answer a) { dialogs.answers.push_back(a); }
    // Turns news checking on so a news worker starts, and turns the password-age check off so no
    // warning box stops the start. It flushes so Build reads these values, then answers the log-in
    // without saving. An ASSERT inside this void helper ends only the helper, not the calling
    // test.
    void StartRunning() {
        store->Write(key::NewsCheck, 1);
        store->Write(key::PasswdCheck, 0);
        store->Flush();
        Build();
        login.answers.push_back(LoginInput{"taro", "pw", 0});
        view->OnCommand(ID_START_SERVICE);
        ASSERT_TRUE(view->ServiceRunning());
    }

    // shown records each showing of a settings dialog, including whether the service was running
    // at that moment.
    test::ScriptedSettingsDialogs dialogs;
};

// With no dialogs the environment command is disabled, and running it anyway must do nothing.
// After Reset and a rebuild with dialogs, each of the seven settings commands must be enabled.
TEST_F(SettingsFlowTest, CommandsAreOfferedOnlyWithDialogs) {
    settingsDialogs = nullptr;
    Build();
    EXPECT_FALSE(view->IsCommandEnabled(ID_ENVIRONMENT));
    view->OnCommand(ID_ENVIRONMENT);  // nothing to run
    settingsDialogs = &dialogs;
    Reset();
    Build();
    for (unsigned id : {ID_ENVIRONMENT, ID_TIMER_SETTINGS, ID_SOUND_SETTINGS, ID_USER_INTERFACE,
                        ID_COMMUNICATOR, ID_BROADCAST_ADDRESSES, ID_PLACES})
        EXPECT_TRUE(view->IsCommandEnabled(id)) << id;
}

TEST_F(SettingsFlowTest, CancelChangesNothing) {
    Build();
    // Every answer below changes fields that belong to several dialogs, so a cancel that leaked
    // any of them would show.
    const std::vector<unsigned> commands = {
        ID_ENVIRONMENT,  ID_TIMER_SETTINGS,      ID_SOUND_SETTINGS, ID_USER_INTERFACE,
        ID_COMMUNICATOR, ID_BROADCAST_ADDRESSES, ID_PLACES};
    for (unsigned id : commands) {
        // The dialog edits its copy, then the user cancels.
        Answer([](ViewSettings& v) {
            v.POPServer = "changed";
            v.MailTimer = 59;
            v.Places.clear();
            return false;
        });
        view->OnCommand(id);
    }
    // One showing per command proves each command reached its dialog rather than being turned
    // away.
    EXPECT_EQ(dialogs.shown.size(), commands.size());
    // The loaded defaults stay: POPServer "your.pop.server" and MailTimer 3.
    EXPECT_EQ(view->Settings().POPServer, "your.pop.server");
    EXPECT_EQ(view->Settings().MailTimer, 3);
    QSettings raw(QStringLiteral("Harrowgate"), QStringLiteral("Kestrel"));
    // No key at all may be written, not even an untouched value. The message lists whatever keys a
    // cancel did write.
    EXPECT_TRUE(raw.allKeys().isEmpty()) << raw.allKeys().join(QLatin1Char(' ')).toStdString();
}

TEST_F(SettingsFlowTest, EnvironmentWhileRunningWritesRefreshesAndStops) {
    StartRunning();
    Answer([](ViewSettings& v) {
        v.POPServer = "pop.example";
        v.DefaultUserId = "hanako";
        v.NewsCheck = 0;
        v.MailTimer = 44;  // not the environment dialog's: not taken
        return true;
    });
    view->OnCommand(ID_ENVIRONMENT);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The environment dialog is told the service is running.
    EXPECT_TRUE(dialogs.shown[0].serviceRunning);
    EXPECT_EQ(Stored("Environment", "POPServer").toString(), QStringLiteral("pop.example"));
    EXPECT_EQ(Stored("Environment", "NewsCheck").toInt(), 0);
    // MailTimer belongs to the timer dialog, so the 44 reaches neither the file nor the view.
    EXPECT_FALSE(Stored("Timer", "MailTimer").isValid());
    EXPECT_EQ(view->Settings().MailTimer, 3);
    // The form and the credentials are refreshed at once from the new values: a NewsCheck of 0
    // shows as "OFF", and the default user id becomes the current user.
    EXPECT_EQ(view->Form().FromControls().mailServer, "pop.example");
    EXPECT_EQ(view->Form().FromControls().newsCheckText, sjis("OFF"));
    EXPECT_EQ(view->Service().CurrentCredentials().user, "hanako");
    // The stop is posted: the dialog's flow ends first.
    EXPECT_TRUE(view->ServiceRunning());
    EXPECT_TRUE(SpinUntil([&] { return !view->ServiceRunning(); }));
    // The posted stop also ends the news worker that StartRunning set going.
    EXPECT_EQ(workers.log.newsAlive, 0);
}

TEST_F(SettingsFlowTest, EnvironmentWhileStoppedDoesNotStop) {
    Build();
    Answer([](ViewSettings& v) {
        v.NNTPPort = 1119;
        return true;
    });
    view->OnCommand(ID_ENVIRONMENT);
    // The dialog is told the service is stopped, and the value is written all the same.
    EXPECT_FALSE(dialogs.shown.at(0).serviceRunning);
    EXPECT_EQ(Stored("Environment", "NNTPPort").toInt(), 1119);
    // The spin gives any posted step time to run; none may raise a box.
    SpinFor(20);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SettingsFlowTest, EnvironmentTlsIsWrittenAndReachesTheWorkersAtTheNextStart) {
    StartRunning();
    ASSERT_FALSE(workers.log.security.empty());
    // The first start records POP security, NNTP security and then two CA paths, all zero or
    // empty, in the same layout as the check after the restart.
    EXPECT_EQ(workers.log.security.back(), "0 0  ");
    Answer([](ViewSettings& v) {
        v.POPSecurity = 2;
        v.NNTPSecurity = 1;
        v.TLSCAFile = sjis("/etc/社内CA.pem");
        return true;
    });
    view->OnCommand(ID_ENVIRONMENT);
    EXPECT_EQ(Stored("Environment", "POPSecurity").toInt(), 2);
    EXPECT_EQ(Stored("Environment", "NNTPSecurity").toInt(), 1);
    // The stored text equals the UTF-8 literal, so the store converts the multibyte path to
    // Unicode text when it writes.
    EXPECT_EQ(Stored("Environment", "TLSCAFile").toString(), QString::fromUtf8("/etc/社内CA.pem"));
    ASSERT_TRUE(SpinUntil([&] { return !view->ServiceRunning(); }));

    // The new log-in and checks are made with the new settings.
    const size_t calls = workers.log.security.size();
    login.answers.push_back(LoginInput{"taro", "pw", 0});
    view->OnCommand(ID_START_SERVICE);
    ASSERT_TRUE(view->ServiceRunning());
    ASSERT_GT(workers.log.security.size(), calls);
    const std::string ca = sjis("/etc/社内CA.pem");
    // 2 for POP, 1 for NNTP, and the one CA file given for both sides.
    EXPECT_EQ(workers.log.security.back(), "2 1 " + ca + " " + ca);
    EXPECT_EQ(workers.log.newsAlive, 1);
}

// While running, the new intervals go straight to the live workers, including a mail interval of
// 0, and are written. After the stop, a second OK only writes: the mail interval log keeps its
// single entry.
TEST_F(SettingsFlowTest, TimerReachesTheRunningChecks) {
    StartRunning();
    ASSERT_EQ(workers.log.alive, 1);
    Answer([](ViewSettings& v) {
        v.NewsTimer = 15;
        v.MailTimer = 0;
        v.CheckDays = 30;
        return true;
    });
    view->OnCommand(ID_TIMER_SETTINGS);
    EXPECT_EQ(workers.log.newsIntervals, std::vector<unsigned>{15});
    EXPECT_EQ(workers.log.mailIntervals, std::vector<unsigned>{0});
    EXPECT_EQ(Stored("Timer", "MailTimer").toInt(), 0);
    EXPECT_EQ(Stored("Timer", "CheckDays").toInt(), 30);

    // Stopped: only the setting changes.
    view->OnCommand(ID_STOP_SERVICE);
    Answer([](ViewSettings& v) {
        v.MailTimer = 9;
        return true;
    });
    view->OnCommand(ID_TIMER_SETTINGS);
    EXPECT_EQ(workers.log.mailIntervals.size(), 1u);
    EXPECT_EQ(Stored("Timer", "MailTimer").toInt(), 9);
}

// Sound and popup settings are copied into the frame's program values when OK is pressed, with no
// restart, and they are written as well.
TEST_F(SettingsFlowTest, SoundAndPopupTakeEffectAtOnce) {
    Build();
    Answer([](ViewSettings& v) {
        v.Sound = 0;
        v.SoundFile = "/tmp/ring.wav";
        return true;
    });
    view->OnCommand(ID_SOUND_SETTINGS);
    EXPECT_EQ(values.sound, 0);
    EXPECT_EQ(values.soundFile, "/tmp/ring.wav");
    EXPECT_EQ(Stored("Sound", "SoundFile").toString(), QStringLiteral("/tmp/ring.wav"));
    Answer([](ViewSettings& v) {
        v.BePopup = 0;
        v.BeIcon = 0;
        return true;
    });
    view->OnCommand(ID_USER_INTERFACE);
    EXPECT_EQ(values.popup, 0);
    EXPECT_EQ(values.iconise, 0);
    EXPECT_EQ(Stored("UserInterface", "BePopup").toInt(), 0);
}

// The chat settings are written at once, but the nickname built at Build stays the same.
TEST_F(SettingsFlowTest, CommunicatorIsWrittenButTheIdentityWaitsForARestart) {
    Build();
    const std::string nickBefore = identity.nickname;
    ASSERT_FALSE(nickBefore.empty());
    Answer([](ViewSettings& v) {
        v.AliaseName = sjis("ゼゾ");
        v.ChatPort = 2426;
        v.Chating = 0;
        return true;
    });
    view->OnCommand(ID_COMMUNICATOR);
    EXPECT_EQ(Stored("PeerChat", "AliaseName").toString(), QString::fromUtf8("ゼゾ"));
    EXPECT_EQ(Stored("PeerChat", "ChatPort").toInt(), 2426);
    EXPECT_EQ(Stored("PeerChat", "Chating").toInt(), 0);
    EXPECT_EQ(std::string(identity.nickname), nickBefore);
}

TEST_F(SettingsFlowTest, BroadcastListReachesTheChatWhenThereIsOne) {
    int changes = 0;
    std::function<std::string()> broadIPs;
    // The maker keeps the setup's broadIPs getter, so the test can call it the way the chat would.
    // It starts out returning an empty list.
    makePeerChat = [&changes, &broadIPs](const PeerChatSetup& setup) {
        broadIPs = setup.settings.broadIPs;
        return std::make_unique<CountingChat>(changes);
    };
    Build();
    ASSERT_TRUE(broadIPs);
    EXPECT_EQ(broadIPs(), "");
    Answer([](ViewSettings& v) {
        v.BroadIPs = "12a.1.1.1~:_";
        return true;
    });
    view->OnCommand(ID_BROADCAST_ADDRESSES);
    // OK in the broadcast dialog tells the chat exactly once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Stored("PeerChat", "BroadIPs").toString(), QStringLiteral("12a.1.1.1~:_"));
    // The chat reads the list at each send: the next packet goes by the new one.
    EXPECT_EQ(broadIPs(), "12a.1.1.1~:_");

    // Without a chat maker there is no chat to tell, yet the list is still written, and an empty
    // list is stored as an empty string.
    Reset();
    makePeerChat = nullptr;
    Build();
    Answer([](ViewSettings& v) {
        v.BroadIPs = "";
        return true;
    });
    view->OnCommand(ID_BROADCAST_ADDRESSES);
    EXPECT_EQ(Stored("PeerChat", "BroadIPs").toString(), QString());
}

TEST_F(SettingsFlowTest, PlacesRebuildTheComboWithNoSelection) {
    int changes = 0;
    makePeerChat = [&changes](const PeerChatSetup&) {
        return std::make_unique<CountingChat>(changes);
    };
    Build();
    // The combo is filled only by a service start, so ChoosePlace needs this first.
    view->OnCommand(ID_START_SERVICE);  // fills the combo at the first start
    view->ChoosePlace(sjis("会議室"));
    ASSERT_EQ(view->Whereabouts(), sjis("会議室"));
    Answer([](ViewSettings& v) {
        v.Places = sjis("食堂~:_会議室~:_");
        return true;
    });
    view->OnCommand(ID_PLACES);
    // The two places are split at "~:_" and listed by the form in its own order, not in the input
    // order. The place chosen before is not selected again.
    EXPECT_EQ(view->Form().PlaceItems(), (std::vector<std::string>{sjis("会議室"), sjis("食堂")}));
    EXPECT_EQ(view->Form().PlacesCombo()->currentIndex(), -1);
    EXPECT_EQ(Stored("WhereIs", "Places").toString(), QString::fromUtf8("食堂~:_会議室~:_"));

    Answer([](ViewSettings& v) {
        v.Places.clear();
        return true;
    });
    view->OnCommand(ID_PLACES);
    EXPECT_TRUE(view->Form().PlaceItems().empty());
    // Clearing the places writes the key as an empty string rather than removing it.
    EXPECT_TRUE(Stored("WhereIs", "Places").isValid());
    EXPECT_EQ(Stored("WhereIs", "Places").toString(), QString());
}

// Values of about a thousand bytes, and double-byte text whose bytes collide with the separator,
// must survive a write and a fresh load.
TEST_F(SettingsFlowTest, LongAndDoubleByteValuesAreReadBackAsStored) {
    Build();
    const std::string server(1000, 's');
    // ソ and 表 end in the byte of a backslash, ミ in the byte of "~".
    const std::string path = sjis("/opt/ソフト/表示") + std::string(990, 'p');
    // ミ's trailing byte together with ":_" forms the bytes of "~:_". A byte-wise split would
    // therefore cut after ミ, while the three expected items show that the split steps over
    // double-byte characters.
    const std::string places = sjis("会議室~:_ミ:_~:_") + std::string(1000, 'x') + "~:_";
    Answer([&](ViewSettings& v) {
        v.POPServer = server;
        v.MailFile = path;
        return true;
    });
    view->OnCommand(ID_ENVIRONMENT);
    Answer([&](ViewSettings& v) {
        v.Places = places;
        return true;
    });
    view->OnCommand(ID_PLACES);

    // A new store reads what was persisted, so the comparison is with the written values and not
    // with the view's own copy.
    SettingsStore fresh;
    ViewSettings back;
    back.Load(fresh);
    EXPECT_EQ(back.POPServer, server);
    EXPECT_EQ(back.MailFile, path);
    EXPECT_EQ(back.Places, places);
    EXPECT_EQ(view->Form().PlaceItems().size(), 3u);
}

}  // namespace
}  // namespace kestrel
