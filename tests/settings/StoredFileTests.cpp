// The settings file as other builds and older versions read it: every group's section, key
// names and value forms, byte for byte.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "settings/IniMigration.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "settings/ViewSettings.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/settings/SettingsTestSupport.h"

namespace kestrel {
namespace {

using test::Sj;

class StoredFileTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearSettingsFile(); }
    std::string Text() const { return test::FileText(store.FilePath()); }
    SettingsStore store;
};

// Each group is saved alone into an emptied file and compared byte for byte. The expected text
// shows the rules the writer keeps: keys are sorted by byte value within a section (so
// "NNTPServer" comes before "NewsCheck"), a value holding a comma is quoted, and a backslash is
// doubled. Fields this test never sets, such as DesktopNotices and NoticeDetails, are written with
// the value a fresh ViewSettings holds. Four groups share [PeerChat], yet each one writes only its
// own keys.
TEST_F(StoredFileTest, EveryGroupSavedWritesItsOwnSectionAndNames) {
    ViewSettings v;
    v.NNTPServer = "news.example.jp";
    v.POPServer = "pop.example.jp";
    v.NewsFile = Sj("d:\\ニュース\\reader.exe");
    v.MailFile = "/usr/bin/mail, with comma";
    v.DefaultUserId = "tanaka";
    v.NNTPPort = 1119;
    v.POPPort = 1110;
    v.AUTHPort = 1113;
    v.PSWDPort = 1106;
    v.NewsReader = 1;
    v.MailReader = 2;
    v.NewsCheck = 1;
    v.MailCheck = 0;
    v.Identify = 1;
    v.PasswdCheck = 0;
    v.POPSecurity = 2;
    v.MailProtocol = 1;
    v.NNTPSecurity = 1;
    v.TLSCAFile = "/etc/ssl/ca.pem";
    v.ChatPort = 2426;
    v.Chating = 0;
    v.AliaseName = Sj("たなか");
    v.CheckSaver = 0;
    v.BroadIPs = "10.0.0.255~:_";
    v.AutoUpdate = 0;
    v.Places = Sj("食堂~:_");
    v.NewsTimer = 15;
    v.MailTimer = 5;
    v.CheckDays = 30;
    v.Sound = 0;
    v.SoundFile = "/usr/share/sounds/ring.wav";
    v.BeIcon = 0;
    // Negative numbers are written as they are: BePopup=-1 and left=-20 appear in the expected
    // text unchanged.
    v.BePopup = -1;
    v.left = -20;
    v.top = 640;

    // One group at a time, each alone in the file.
    const std::pair<SettingKind, const char*> groups[] = {
        {SettingKind::Environment,
         "[Environment]\n"
         "AUTHPort=1113\n"
         "DefaultUserId=tanaka\n"
         "Identify=1\n"
         "MailCheck=0\n"
         "MailFile=\"/usr/bin/mail, with comma\"\n"
         "MailProtocol=1\n"
         "MailReader=2\n"
         "NNTPPort=1119\n"
         "NNTPSecurity=1\n"
         "NNTPServer=news.example.jp\n"
         "NewsCheck=1\n"
         "NewsFile=d:\\\\ニュース\\\\reader.exe\n"
         "NewsReader=1\n"
         "POPPort=1110\n"
         "POPSecurity=2\n"
         "POPServer=pop.example.jp\n"
         "PSWDPort=1106\n"
         "PasswdCheck=0\n"
         "TLSCAFile=/etc/ssl/ca.pem\n"},
        {SettingKind::Timer, "[Timer]\nCheckDays=30\nMailTimer=5\nNewsTimer=15\n"},
        {SettingKind::Sound, "[Sound]\nSound=0\nSoundFile=/usr/share/sounds/ring.wav\n"},
        {SettingKind::UserInterface,
         "[UserInterface]\nBeIcon=0\nBePopup=-1\nDesktopNotices=0\nNoticeDetails=0\n"},
        {SettingKind::Communicator, "[PeerChat]\nAliaseName=たなか\nChatPort=2426\nChating=0\n"},
        {SettingKind::Broadcast, "[PeerChat]\nBroadIPs=10.0.0.255~:_\n"},
        {SettingKind::Places, "[WhereIs]\nPlaces=食堂~:_\n"},
        {SettingKind::CheckSaver, "[PeerChat]\nCheckSaver=0\n"},
        {SettingKind::AutoUpdate, "[PeerChat]\nAutoUpdate=0\n"},
        {SettingKind::Position, "[Position]\nleft=-20\ntop=640\n"},
    };
    // SCOPED_TRACE puts the expected text on any failure, so a mismatch shows which group failed.
    for (const auto& [kind, expected] : groups) {
        SCOPED_TRACE(expected);
        // Each group starts from an emptied file, so no section that an earlier group wrote can
        // show up in this comparison.
        test::ClearSettingsFile();
        // The store is made after the clear, so it opens the emptied file rather than the
        // fixture's store.
        SettingsStore fresh;
        v.Save(fresh, kind);
        EXPECT_EQ(test::FileText(fresh.FilePath()), expected);
    }
}

// An old kestrel.ini in the given home directory, with CRLF line ends, is moved into the store.
// The expected text shows how: "995x" keeps only its leading digits and becomes 995, and the old
// Password row is not carried over. Every known key that the old file lacks is filled with its
// default, for example AUTHPort=113 and NewsTimer=10. Sections are written in alphabetical order
// with a blank line between them.
TEST_F(StoredFileTest, AnOldFileMovesInWithEveryKeyItKnew) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string home = dir.path().toStdString();
    // Binary mode keeps the \r\n pairs in the file exactly as written.
    std::ofstream(home + "/kestrel.ini", std::ios::binary)
        << Sj("[Environment]\r\nPOPServer=pop.example.jp\r\nPOPPort=995x\r\nPassword=0000\r\n"
              "[PeerChat]\r\nAliaseName=やまだ\r\nDirServer=dir.example.jp\r\n"
              "[Position]\r\ntop=-5\r\n");
    // The recorded boxes are not checked here; the test judges only the file the store ends up
    // with.
    test::RecordingMessageBoxes boxes;
    MigrateIniFile(store, boxes, home);
    EXPECT_EQ(Text(),
              "[Environment]\n"
              "AUTHPort=113\n"
              "BiffService=0\n"
              "DefaultUserId=\n"
              "DirService=0\n"
              "Identify=0\n"
              "LastTime=\n"
              "MailCheck=0\n"
              "MailFile=\n"
              "MailReader=2\n"
              "NNTPPort=119\n"
              "NNTPServer=\n"
              "NewsCheck=0\n"
              "NewsFile=\n"
              "NewsReader=2\n"
              "POPPort=995\n"
              "POPServer=pop.example.jp\n"
              "PSWDPort=106\n"
              "PasswdCheck=0\n"
              "debug=0\n"
              "\n"
              "[PeerChat]\n"
              "AliaseName=やまだ\n"
              "ChatPort=2425\n"
              "Chating=1\n"
              "DirPort=12425\n"
              "DirServer=dir.example.jp\n"
              "UseDirServer=0\n"
              "\n"
              "[Position]\n"
              "left=80\n"
              "top=-5\n"
              "\n"
              "[Sound]\n"
              "Sound=0\n"
              "SoundFile=\n"
              "\n"
              "[Timer]\n"
              "CheckDays=7\n"
              "MailTimer=3\n"
              "NewsTimer=10\n"
              "\n"
              "[UserInterface]\n"
              "BeIcon=0\n"
              "BePopup=0\n"
              "\n"
              "[WhereIs]\n"
              "Places=会議室~:_トイレ~:_\n");
}

// The mail account group repeats: copy n lives in [MailAccount<n>] under the names the first
// copy has in [Environment], with the same defaults and ranges, and never holds the password
// in the settings copy.
TEST_F(StoredFileTest, ARepeatingGroupIsStoredUnderItsNumberedSection) {
    // Loading from the emptied file gives the defaults. Only POPServer is changed before the
    // Environment group is saved, so [Environment] holds the first copy.
    ViewSettings first;
    first.Load(store);
    first.POPServer = "pop.example.jp";
    first.Save(store, SettingKind::Environment);

    // The second copy starts as a full copy of the first, so any field it does not change matches
    // [Environment].
    ViewSettings second = first;
    second.POPServer = "pop2.example.jp";
    second.POPPort = 995;
    second.POPSecurity = 2;
    second.MailProtocol = 1;
    second.DefaultUserId = "sato";
    second.NNTPServer = "news2.example.jp";  // not an account value: stays out of the copy
    second.SaveCopy(store, SettingRepeat::MailAccount, 2);
    const std::string text = Text();
    // The five rows must appear together and in this order, sorted by key as in every other
    // section.
    EXPECT_NE(text.find("[MailAccount2]\n"
                        "DefaultUserId=sato\n"
                        "MailProtocol=1\n"
                        "POPPort=995\n"
                        "POPSecurity=2\n"
                        "POPServer=pop2.example.jp\n"),
              std::string::npos)
        << text;
    // NNTPServer was changed on the copy, yet "news2" appears nowhere in the file, so SaveCopy
    // wrote only the account fields.
    EXPECT_EQ(text.find("news2"), std::string::npos) << text;

    // The password has no field; its copy is written by name like any row of the group.
    store.Write(key::Password, std::string("0123"), 2);
    // 7 is written directly into copy 3, outside the range the drop-down offers; the read at the
    // end shows what a load makes of it.
    store.Write(key::POPSecurity, 7, 3);
    // Flush is called before Text() so the file on disk holds both rows just written.
    store.Flush();
    EXPECT_NE(Text().find("[MailAccount2]\nDefaultUserId=sato\nMailProtocol=1\nPOPPort=995\n"
                          "POPSecurity=2\nPOPServer=pop2.example.jp\nPassword=0123\n"),
              std::string::npos)
        << Text();

    // Read back over the first copy: only the group's fields change.
    SettingsStore fresh;
    // A new store reads the file again, so these checks see what was written to disk, not values
    // still held in memory.
    ViewSettings back;
    back.Load(fresh);
    // Load reads [Environment] only, so the first copy's server comes back here.
    EXPECT_EQ(back.POPServer, "pop.example.jp");
    back.LoadCopy(fresh, SettingRepeat::MailAccount, 2);
    EXPECT_EQ(back.POPServer, "pop2.example.jp");
    EXPECT_EQ(back.POPPort, 995);
    EXPECT_EQ(back.POPSecurity, 2);
    EXPECT_EQ(back.MailProtocol, 1);
    EXPECT_EQ(back.DefaultUserId, "sato");
    // LoadCopy changed only the account fields; NNTPServer still matches the first copy.
    EXPECT_EQ(back.NNTPServer, first.NNTPServer);
    EXPECT_EQ(fresh.GetString(key::Password, "none", 2), "0123");
    // Without an index the read goes to [Environment], which has no Password row here, so the
    // given default "none" comes back.
    EXPECT_EQ(fresh.GetString(key::Password, "none"), "none");

    // A copy that holds little: the table's defaults, and the range a read keeps to.
    back.LoadCopy(fresh, SettingRepeat::MailAccount, 3);
    EXPECT_EQ(back.POPServer, "your.pop.server");
    EXPECT_EQ(back.POPPort, 110);
    // The stored 7 reads back as 2, inside the range the group's table allows.
    EXPECT_EQ(back.POPSecurity, 2);
    EXPECT_EQ(back.MailProtocol, 0);
    EXPECT_EQ(back.DefaultUserId, "your_name");
}

// With no [Position] in the file, Load places the window at an eighth of the given screen size:
// 1920 / 8 = 240 for left and 1080 / 8 = 135 for top. Saving writes both values, so after left is
// set to -20 the reload returns -20 and the saved 135.
TEST_F(StoredFileTest, TheWindowPlaceDefaultsToAnEighthOfTheScreen) {
    ViewSettings v;
    v.Load(store, ScreenSize{1920, 1080});
    EXPECT_EQ(v.left, 240);
    EXPECT_EQ(v.top, 135);
    v.left = -20;
    v.Save(store, SettingKind::Position);
    v.Load(store, ScreenSize{1920, 1080});
    EXPECT_EQ(v.left, -20);
    EXPECT_EQ(v.top, 135);
}

}  // namespace
}  // namespace kestrel
