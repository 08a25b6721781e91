/*
 * Tests the settings layer: SettingsStore reading, writing and flushing its file, ViewSettings
 * loading and saving groups of values through it, the list codec that joins items with a
 * separator, and the password scrambler. Each SettingsStoreTest starts from a cleared settings
 * file, and several tests open a second store on the same file to show a value reached disk and
 * not only one store's cache. Expected defaults are spelled out in tables kept apart from the key
 * table, and every key must be checked once. Scrambler cases pin exact stored text and also what
 * must be refused.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "res/Cp932.h"
#include "settings/ListCodec.h"
#include "settings/PasswordScrambler.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "settings/ViewSettings.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::ClearSettingsFile;
using test::PutRaw;
using test::Sj;
using namespace Qt::Literals::StringLiterals;

class SettingsStoreTest : public ::testing::Test {
protected:
    // gtest builds the fixture, and with it the store member, before SetUp runs, so the file is
    // cleared after the store exists but before any test body touches it.
    void SetUp() override { ClearSettingsFile(); }
    SettingsStore store;
};

// Expected defaults, written out independently of the key table so a wrong descriptor shows.
struct IntDefault {
    const char* section;
    const char* name;
    int expected;
    // Member pointer compared against the loaded ViewSettings; null for keys that ViewSettings
    // does not carry (debug, Password, LastTime), which are checked only through the store.
    int ViewSettings::*field;
};
struct StringDefault {
    const char* section;
    const char* name;
    const char* expectedUtf8;
    std::string ViewSettings::*field;
};

// One row per integer key: its section, name, the default a fresh store must return, and the
// ViewSettings field that Load must fill with the same value.
const IntDefault kIntDefaults[] = {
    {"Environment", "NNTPPort", 119, &ViewSettings::NNTPPort},
    {"Environment", "POPPort", 110, &ViewSettings::POPPort},
    {"Environment", "AUTHPort", 113, &ViewSettings::AUTHPort},
    {"Environment", "PSWDPort", 106, &ViewSettings::PSWDPort},
    // A fresh file starts the desktop's own mail and news applications.
    {"Environment", "NewsReader", 3, &ViewSettings::NewsReader},
    {"Environment", "MailReader", 4, &ViewSettings::MailReader},
    {"Environment", "NewsCheck", 0, &ViewSettings::NewsCheck},
    {"Environment", "MailCheck", 1, &ViewSettings::MailCheck},
    {"Environment", "Identify", 0, &ViewSettings::Identify},
    {"Environment", "PasswdCheck", 1, &ViewSettings::PasswdCheck},
    {"Environment", "debug", 0, nullptr},
    {"Environment", "POPSecurity", 0, &ViewSettings::POPSecurity},
    {"Environment", "NNTPSecurity", 0, &ViewSettings::NNTPSecurity},
    {"Environment", "MailProtocol", 0, &ViewSettings::MailProtocol},
    {"PeerChat", "ChatPort", 2425, &ViewSettings::ChatPort},
    {"PeerChat", "Chating", 1, &ViewSettings::Chating},
    {"PeerChat", "CheckSaver", 1, &ViewSettings::CheckSaver},
    {"PeerChat", "AutoUpdate", 1, &ViewSettings::AutoUpdate},
    {"Timer", "NewsTimer", 10, &ViewSettings::NewsTimer},
    {"Timer", "MailTimer", 3, &ViewSettings::MailTimer},
    {"Timer", "CheckDays", 7, &ViewSettings::CheckDays},
    {"Sound", "Sound", 1, &ViewSettings::Sound},
    {"UserInterface", "BeIcon", 1, &ViewSettings::BeIcon},
    {"UserInterface", "BePopup", 1, &ViewSettings::BePopup},
    {"UserInterface", "DesktopNotices", 0, &ViewSettings::DesktopNotices},
    {"UserInterface", "NoticeDetails", 1, &ViewSettings::NoticeDetails},
};

// String defaults written as UTF-8 literals and passed through Sj before comparing, the same way
// the store's values are compared elsewhere in these tests.
const StringDefault kStringDefaults[] = {
    {"Environment", "NNTPServer", "your.news.server", &ViewSettings::NNTPServer},
    {"Environment", "POPServer", "your.pop.server", &ViewSettings::POPServer},
    {"Environment", "NewsFile", "c:\\netscape\\program\\netscape.exe", &ViewSettings::NewsFile},
    {"Environment", "MailFile", "c:\\almail\\almail.exe", &ViewSettings::MailFile},
    {"Environment", "DefaultUserId", "your_name", &ViewSettings::DefaultUserId},
    {"Environment", "Password", "", nullptr},
    {"Environment", "LastTime", "", nullptr},
    {"Environment", "TLSCAFile", "", &ViewSettings::TLSCAFile},
    {"PeerChat", "BroadIPs", "", &ViewSettings::BroadIPs},
    {"WhereIs", "Places", "会議室~:_トイレ~:_", &ViewSettings::Places},
    {"Sound", "SoundFile", "C:\\WINDOWS\\RINGOUT.WAV", &ViewSettings::SoundFile},
};

TEST_F(SettingsStoreTest, EveryValueReadsItsDefaultFromAnEmptyStore) {
    ViewSettings view;
    view.Load(store);
    // Collects every key the tables reach, so the size check at the end fails if the key table
    // gains a key that no row here covers.
    std::set<const SettingKey*> seen;

    for (const IntDefault& d : kIntDefaults) {
        SCOPED_TRACE(d.name);
        const SettingKey* k = FindSettingKey(d.section, d.name);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->type, SettingType::Int);
        EXPECT_EQ(store.GetInt(*k), d.expected);
        if (d.field) {
            // Reads the member through the pointer, so one table row checks both the store and the
            // loaded ViewSettings.
            EXPECT_EQ(view.*d.field, d.expected);
        }
        seen.insert(k);
    }
    for (const StringDefault& d : kStringDefaults) {
        SCOPED_TRACE(d.name);
        const SettingKey* k = FindSettingKey(d.section, d.name);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->type, SettingType::String);
        EXPECT_EQ(store.GetString(*k), Sj(d.expectedUtf8));
        if (d.field) {
            EXPECT_EQ(view.*d.field, Sj(d.expectedUtf8));
        }
        seen.insert(k);
    }
    // The rest have defaults that depend on something the reader knows.
    EXPECT_EQ(view.AliaseName, Sj("your_name"));
    // The default passed in is returned: 1920 / 8 gives 240 and 1080 / 8 gives 135, so a fixed
    // default inside the store would not match.
    EXPECT_EQ(store.GetInt(key::left, 1920 / 8), 240);
    EXPECT_EQ(store.GetInt(key::top, 1080 / 8), 135);
    // AliaseName, left and top are the three keys left out of the tables because their defaults
    // come from the caller; adding them here completes the set.
    seen.insert({&key::AliaseName, &key::left, &key::top});
    EXPECT_EQ(seen.size(), AllSettingKeys().size());
    EXPECT_EQ(view.Sound, 1);
}

TEST_F(SettingsStoreTest, NewsTimerBelowThreeIsRaisedWhenLoaded) {
    // Pairs of stored and loaded values: anything below three, including 0 and -7, loads as 3,
    // while 3, 4 and 60 load unchanged.
    const std::pair<int, int> cases[] = {{1, 3}, {3, 3}, {2, 3}, {0, 3}, {-7, 3}, {4, 4}, {60, 60}};
    for (auto [stored, loaded] : cases) {
        SCOPED_TRACE(stored);
        store.Write(key::NewsTimer, stored);
        ViewSettings view;
        view.Load(store);
        EXPECT_EQ(view.NewsTimer, loaded);
        // The stored value itself is left as the user set it.
        EXPECT_EQ(store.GetInt("Timer", "NewsTimer", 99), stored);
    }
}

// With no nickname stored, Load takes DefaultUserId read earlier in the same Load, so changing the
// user id and loading again changes the nickname too.
TEST_F(SettingsStoreTest, AbsentNicknameIsTheUserIdReadJustBefore) {
    ViewSettings view;
    view.Load(store);
    EXPECT_EQ(view.AliaseName, Sj("your_name"));

    store.Write(key::DefaultUserId, Sj("山田太郎"));
    view.Load(store);
    EXPECT_EQ(view.AliaseName, Sj("山田太郎"));

    // A nickname stored empty is present, not absent.
    store.Write(key::AliaseName, std::string());
    // An empty string written for the nickname wins over the user id, so present-but-empty is told
    // apart from absent.
    view.Load(store);
    EXPECT_EQ(view.AliaseName, "");
}

TEST_F(SettingsStoreTest, IntegersThatAreNotNumbersOrDoNotFitReadAsTheDefault) {
    // Text that is not a number, empty text and values beyond a 32-bit int (3000000000 in either
    // sign) all give the caller's default of 77; the exact limits INT_MAX and INT_MIN are
    // accepted.
    const std::pair<const char*, int> cases[] = {
        {"abc", 77},
        {"3000000000", 77},
        {"-3000000000", 77},
        {"", 77},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"42", 42},
        {"-1", -1},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        PutRaw("Environment/POPPort", QString::fromLatin1(text));
        EXPECT_EQ(store.GetInt("Environment", "POPPort", 77), expected);
    }
    // The store's own integer writer round-trips INT_MIN, the one value whose negation does not
    // fit in an int.
    store.WriteInt("Environment", "POPPort", INT_MIN);
    EXPECT_EQ(store.GetInt("Environment", "POPPort", 0), INT_MIN);
}

TEST_F(SettingsStoreTest, JapaneseTextsComeBackAsTheSameCp932Bytes) {
    const std::string cases[] = {
        Sj("会議室~:_トイレ~:_"),
        Sj("ｿｹｯﾄ ﾃｽﾄ"),              // half-width katakana, single bytes
        Sj("c:\\ソフト\\表示.exe"),  // second bytes equal to '\'
        Sj("①②Ⅰ㈱"),                 // NEC special characters
        Sj("@at start, with, commas; and = signs"),
        std::string(5000, 'x') + Sj("末尾"),  // returned whole, callers cut
        "",
    };
    for (const std::string& value : cases) {
        // Every case reuses one key, each write replacing the last; the empty case shows an empty
        // value reads back empty rather than as "default".
        store.WriteString("PeerChat", "AliaseName", value);
        EXPECT_EQ(store.GetString("PeerChat", "AliaseName", "default"), value);
    }
}

TEST_F(SettingsStoreTest, StringsAreKeptAsUnicodeTextInOneGroupPerSection) {
    store.Write(key::Places, Sj("会議室~:_"));
    store.Write(key::MailTimer, 5);
    const std::string file = store.FilePath();
    // The store picks its file path itself; the check only pins the tail of the path under the
    // test's config folder.
    EXPECT_NE(file.find("/config/Harrowgate/Kestrel.conf"), std::string::npos) << file;

    // Flush before reading the file's text, so the values just written are on disk.
    store.Flush();
    const std::string text = test::FileText(file);
    // The file holds the text as Unicode, not Cp932 bytes, and each section is one group holding
    // its keys.
    EXPECT_NE(text.find("[WhereIs]\nPlaces=会議室~:_\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Timer]\nMailTimer=5\n"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, AHandEditedValueWithACommaIsReadWhole) {
    const std::string file = store.FilePath();
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QSettings reads an unquoted comma in an INI value as a list separator; this value is
        // written by hand to show the store still returns the text whole.
        f.write("[PeerChat]\nBroadIPs=10.0.0.255~:_,10.1.0.255~:_\n");
    }
    // A new store reads the file written outside any store, so nothing comes from a cache.
    SettingsStore fresh;
    EXPECT_EQ(fresh.GetString(key::BroadIPs), "10.0.0.255~:_,10.1.0.255~:_");
}

// The administrator's defaults: two shared directories, the first one winning, under a
// user's file that has some values of its own.
TEST_F(SettingsStoreTest, ValuesTheUserFileLacksComeFromTheSharedDefaults) {
    QTemporaryDir dirs;
    ASSERT_TRUE(dirs.isValid());
    const auto put = [&](const char* dir, const char* text) {
        ASSERT_TRUE(QDir(dirs.path()).mkpath(QString::fromLatin1(dir) + "/Harrowgate"_L1));
        QFile f(dirs.filePath(QString::fromLatin1(dir) + "/Harrowgate/Kestrel.conf"_L1));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    put("first", "[Environment]\nPOPServer=pop.corp.example\nPOPPort=995\n");
    put("second",
        "[Environment]\nPOPPort=1110\nNNTPServer=news.corp.example\n"
        "[PeerChat]\nChatPort=2500\n");
    // The variable is saved here and put back at the end, so later tests see the environment as it
    // was.
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    // Search order: first, a relative entry, second, then a folder that does not exist; the
    // relative and missing entries must not stop the lookup of the others.
    qputenv("XDG_CONFIG_DIRS", (dirs.filePath("first"_L1) + ":relative:"_L1 +
                                dirs.filePath("second"_L1) + ":"_L1 + dirs.filePath("none"_L1))
                                   .toLocal8Bit());
    // The user's own ChatPort, written before the store that reads the shared defaults is made,
    // must beat second's 2500.
    store.Write(key::ChatPort, 2600);
    store.Flush();
    {
        SettingsStore withDefaults;
        EXPECT_EQ(withDefaults.GetString(key::POPServer), "pop.corp.example");
        // 995 from first wins over second's 1110; NNTPServer comes from second because first lacks
        // it, and NNTPPort falls back to the built-in 119.
        EXPECT_EQ(withDefaults.GetInt(key::POPPort), 995);
        EXPECT_EQ(withDefaults.GetString(key::NNTPServer), "news.corp.example");
        EXPECT_EQ(withDefaults.GetInt(key::ChatPort), 2600);
        EXPECT_EQ(withDefaults.GetInt(key::NNTPPort), 119);

        // Writing goes to the user's file only, and wins from then on.
        withDefaults.Write(key::POPServer, std::string("pop.mine.example"));
        withDefaults.Flush();
        EXPECT_EQ(withDefaults.GetString(key::POPServer), "pop.mine.example");
    }
    // The shared file keeps its exact bytes after the user's write.
    QFile first(dirs.filePath("first/Harrowgate/Kestrel.conf"_L1));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "[Environment]\nPOPServer=pop.corp.example\nPOPPort=995\n");
    EXPECT_NE(test::FileText(store.FilePath()).find("POPServer=pop.mine.example"),
              std::string::npos);

    // With the variable restored, the shared defaults are gone: POPServer is still the user's own
    // value, but POPPort falls back to the built-in 110.
    qputenv("XDG_CONFIG_DIRS", saved);
    SettingsStore without;
    EXPECT_EQ(without.GetString(key::POPServer), "pop.mine.example");
    EXPECT_EQ(without.GetInt(key::POPPort), 110);
}

// The file holds the saved password when no keyring takes it: it is the user's alone however
// it came to be and however the save reaches it (a flush, the event loop, the store's end),
// and a symbolic link in its place is replaced, never written through: the file it points to
// keeps its text and mode, and a dangling one's target is not made.
TEST_F(SettingsStoreTest, TheFileIsTheUsersAloneAndALinkInItsPlaceIsNotFollowed) {
    enum class Save { Flush, EventLoop, StoreEnd };
    struct Case {
        const char* name;
        const char* before;  // the file's text beforehand, null: none
        int mode;            // its mode beforehand
        const char* link;    // a link in the file's place to this file (in another folder)
        Save save;
    };
    const Case cases[] = {
        {"no file yet", nullptr, 0, nullptr, Save::Flush},
        {"no file yet, saved by the event loop", nullptr, 0, nullptr, Save::EventLoop},
        {"no file yet, saved at the store's end", nullptr, 0, nullptr, Save::StoreEnd},
        {"left readable to all", "[Environment]\nPOPServer=kept\n", 0644, nullptr, Save::Flush},
        {"left readable to all, saved by the event loop", "[Environment]\nPOPServer=kept\n", 0644,
         nullptr, Save::EventLoop},
        {"link to a file", "[Environment]\nPOPServer=kept\n", 0644, "profile", Save::Flush},
        {"link to a file, saved at the store's end", "[Environment]\nPOPServer=kept\n", 0644,
         "profile", Save::StoreEnd},
        {"dangling link", nullptr, 0, "none", Save::Flush},
    };
    // A umask of 022 would give a newly made file mode 0644, so finding 0600 shows the store set
    // the mode itself; the old mask is restored after the loop.
    const mode_t oldMask = ::umask(022);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString file = QString::fromStdString(store.FilePath());
    // lstat reports on a link itself rather than its target; -1 means nothing is at the path, and
    // 07777 keeps only the permission bits.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
        return static_cast<int>(st.st_mode & 07777);
    };
    const auto put = [](const QString& path, const char* text, int mode) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no settings file and an empty other folder, so nothing from the
        // previous case carries over.
        QFile::remove(file);
        QDir(elsewhere.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere.path()));
        // With a link case the prepared text goes to the link's target in the other folder;
        // otherwise it goes to the settings file itself.
        const QString target = c.link ? elsewhere.filePath(QString::fromLatin1(c.link)) : file;
        if (c.before) put(target, c.before, c.mode);
        if (c.link) {
            ASSERT_TRUE(QFile::link(target, file));
        }
        {
            // The inner scope ends the store before the checks below, which is how the StoreEnd
            // cases save.
            SettingsStore mine;
            if (c.before) {
                EXPECT_EQ(mine.GetString(key::POPServer), "kept");
            }
            // One that an older build left open is closed before anything is written.
            if (c.before && !c.link) {
                // Checked right after the store opens, before any write; skipped for a link
                // because lstat would report the link, not a file.
                EXPECT_EQ(modeOf(file), 0600);
            }
            mine.Write(key::MailTimer, 7);
            if (c.save == Save::Flush) mine.Flush();
            if (c.save == Save::EventLoop) {
                // In the EventLoop cases nothing calls Flush, so the test spins until the value
                // shows up in the file.
                EXPECT_TRUE(test::SpinUntil([&] {
                    return test::FileText(file.toStdString()).find("MailTimer=7") !=
                           std::string::npos;
                }));
            }
        }
        // Whatever was at the path before, it now holds a regular file of mode 0600 with the new
        // value and any old one.
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(modeOf(file), 0600);
        const std::string text = test::FileText(file.toStdString());
        EXPECT_NE(text.find("MailTimer=7"), std::string::npos) << text;
        if (c.before) {
            EXPECT_NE(text.find("POPServer=kept"), std::string::npos) << text;
        }
        if (c.link && c.before) {
            // The link's target keeps its text and its 0644 mode, so the store never wrote through
            // the link.
            EXPECT_EQ(test::FileText(target.toStdString()), c.before);
            EXPECT_EQ(modeOf(target), c.mode);
        }
        if (c.link && !c.before) {
            // A dangling link's target is still absent after the save.
            EXPECT_EQ(modeOf(target), -1);
        }
        // Nor is a copy of a save left beside either.
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // The other folder holds the link's target only when the case made one, and nothing else.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  c.link && c.before ? 1 : 0);
    }
    ::umask(oldMask);
}

TEST_F(SettingsStoreTest, EveryGroupSavedComesBackOnTheNextLoad) {
    ViewSettings v;
    // Every value differs from its default, so a field that a group fails to save would reload as
    // the default and fail its check.
    v.NNTPServer = "news.example.jp";
    v.POPServer = "pop.example.jp";
    v.NewsFile = Sj("d:\\ニュース\\reader.exe");
    v.MailFile = "d:\\mail.exe";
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
    v.BePopup = 0;

    for (SettingKind kind :
         {SettingKind::Environment, SettingKind::Timer, SettingKind::Sound,
          SettingKind::UserInterface, SettingKind::Communicator, SettingKind::Broadcast,
          SettingKind::Places, SettingKind::CheckSaver, SettingKind::AutoUpdate}) {
        // Saves each group in turn; the text is then read with no Flush, so each save must reach
        // the file by itself.
        v.Save(store, kind);
    }

    // Each group is on disk once saved, not only in the settings cache.
    const std::string text = test::FileText(store.FilePath());
    for (const char* line :
         {"NNTPServer=news.example.jp", "MailReader=2", "CheckDays=30",
          "SoundFile=/usr/share/sounds/ring.wav", "BePopup=0", "Chating=0",
          "BroadIPs=10.0.0.255~:_", "Places=食堂~:_", "CheckSaver=0", "AutoUpdate=0"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    // A new store and a new ViewSettings read the file back; each field must equal what was saved.
    SettingsStore fresh;
    ViewSettings r;
    r.Load(fresh);
    EXPECT_EQ(r.NNTPServer, v.NNTPServer);
    EXPECT_EQ(r.POPServer, v.POPServer);
    EXPECT_EQ(r.NewsFile, v.NewsFile);
    EXPECT_EQ(r.MailFile, v.MailFile);
    EXPECT_EQ(r.DefaultUserId, v.DefaultUserId);
    EXPECT_EQ(r.NNTPPort, v.NNTPPort);
    EXPECT_EQ(r.POPPort, v.POPPort);
    EXPECT_EQ(r.AUTHPort, v.AUTHPort);
    EXPECT_EQ(r.PSWDPort, v.PSWDPort);
    EXPECT_EQ(r.NewsReader, v.NewsReader);
    EXPECT_EQ(r.MailReader, v.MailReader);
    EXPECT_EQ(r.NewsCheck, v.NewsCheck);
    EXPECT_EQ(r.MailCheck, v.MailCheck);
    EXPECT_EQ(r.Identify, v.Identify);
    EXPECT_EQ(r.PasswdCheck, v.PasswdCheck);
    EXPECT_EQ(r.ChatPort, v.ChatPort);
    EXPECT_EQ(r.Chating, v.Chating);
    EXPECT_EQ(r.AliaseName, v.AliaseName);
    EXPECT_EQ(r.CheckSaver, v.CheckSaver);
    EXPECT_EQ(r.BroadIPs, v.BroadIPs);
    EXPECT_EQ(r.AutoUpdate, v.AutoUpdate);
    EXPECT_EQ(r.Places, v.Places);
    EXPECT_EQ(r.NewsTimer, v.NewsTimer);
    EXPECT_EQ(r.MailTimer, v.MailTimer);
    EXPECT_EQ(r.CheckDays, v.CheckDays);
    EXPECT_EQ(r.Sound, v.Sound);
    EXPECT_EQ(r.SoundFile, v.SoundFile);
    EXPECT_EQ(r.BeIcon, v.BeIcon);
    EXPECT_EQ(r.BePopup, v.BePopup);
}

// List encoding ------------------------------------------------------------------------

TEST(ListCodec, DecodesStoredLists) {
    using Items = std::vector<std::string>;
    // Items end with "~:_" and empty items are dropped; "~:" alone is plain text, and a Cp932
    // second byte equal to '~' starts no separator.
    const std::pair<std::string, Items> cases[] = {
        {"a~:_~:_b", {"a", "b"}},
        {"a", {"a"}},
        {"", {}},
        {"~:_~:_", {}},
        {"a~:_b~:_", {"a", "b"}},
        {"a~:b~:_", {"a~:b"}},
        {Sj("会議室~:_トイレ~:_"), {Sj("会議室"), Sj("トイレ")}},
        // "ミ" is 83 7E: its second byte is '~' but it starts no separator.
        {Sj("ミ:_x~:_y"), {Sj("ミ:_x"), "y"}},
        {"a\x83", {"a\x83"}},
    };
    for (const auto& [stored, items] : cases) {
        // Traced in UTF-8 so a failing case is readable.
        SCOPED_TRACE(cp932ToUtf8(stored));
        EXPECT_EQ(DecodeList(stored), items);
    }
}

TEST(ListCodec, EncodingRoundTrips) {
    const std::vector<std::vector<std::string>> lists = {
        {},
        {"10.0.0.255"},
        {Sj("会議室"), Sj("トイレ"), Sj("ミ:_ーティング")},
        {"a", "", "b"},
    };
    for (const auto& items : lists) {
        // Empty items are dropped on decoding, so the round trip is compared against the list
        // without them.
        std::vector<std::string> nonEmpty;
        for (const auto& i : items)
            if (!i.empty()) nonEmpty.push_back(i);
        const std::string stored = EncodeList(items);
        EXPECT_EQ(DecodeList(stored), nonEmpty);
    }
    // Each item is followed by the separator, the last one too; an empty list encodes to empty
    // text.
    EXPECT_EQ(EncodeList({Sj("会議室"), Sj("トイレ")}), Sj("会議室~:_トイレ~:_"));
    EXPECT_EQ(EncodeList({}), "");
}

TEST(ListCodec, AnItemEndingInALoneLeadByteKeepsItsSeparator) {
    // 89 63 is one double-byte character, 83 the lead byte of a character cut off after it.
    const std::vector<std::string> items = {"\x89\x63\x83", "b", "\x83", Sj("ミ") + "\x83", "c"};
    // A trailing lone lead byte is dropped from its item, and an item of only that byte
    // disappears, so the byte cannot join with the separator's '~' into one character.
    const std::string stored = EncodeList(items);
    EXPECT_EQ(stored, "\x89\x63~:_b~:_" + Sj("ミ") + "~:_c~:_");
    const std::vector<std::string> back = DecodeList(stored);
    // Four items come back: the two lone bytes were dropped and the item made only of one
    // vanished.
    EXPECT_EQ(back, (std::vector<std::string>{"\x89\x63", "b", Sj("ミ"), "c"}));
    // Saved and read again, nothing moves.
    EXPECT_EQ(EncodeList(back), stored);
}

// Password scrambling --------------------------------------------------------------------

std::string scramble(const std::string& plain, bool* ok = nullptr) {
    // The output starts as "junk", so the tests see that EncodePassword replaces it, with empty
    // text on failure.
    std::string p = plain, s = "junk";
    const bool r = EncodePassword(PasswordDirection::Scramble, p, s);
    if (ok) *ok = r;
    return s;
}

std::string unscramble(const std::string& stored, bool* ok = nullptr) {
    // Same for the other direction: the plain side starts as "junk" and must be overwritten.
    std::string p = "junk", s = stored;
    const bool r = EncodePassword(PasswordDirection::Unscramble, p, s);
    if (ok) *ok = r;
    return p;
}

TEST(PasswordScrambler, ScramblesAsTheOldProgramDid) {
    bool ok = false;
    const std::string abc = scramble("abc", &ok);
    ASSERT_TRUE(ok);
    // 16 characters are the four-character marker plus four per character: 4 + 3 * 4.
    ASSERT_EQ(abc.size(), 16u);
    // The first four characters, the marker, are left out of the comparison.
    EXPECT_EQ(abc.substr(4), "0b9c15d41fd6");
    EXPECT_EQ(unscramble(abc), "abc");
    // Any marker group decodes the same: it is never read.
    EXPECT_EQ(unscramble("ffff0b9c15d41fd6"), "abc");
    EXPECT_EQ(unscramble("00000B9C15D41FD6"), "abc");

    const std::string sixteen = "~Pass word 1234}";
    const std::string s16 = scramble(sixteen, &ok);
    EXPECT_TRUE(ok);
    // 68 is the marker plus four characters for each of sixteen: 4 + 16 * 4.
    EXPECT_EQ(s16.size(), 68u);
    EXPECT_EQ(s16.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(unscramble(s16), sixteen);

    std::string all;
    // Codes 1, 10, ... up to 127 in steps of 9 give 15 characters, under the sixteen-character
    // limit.
    for (int c = 1; c <= 127; c += 9) all.push_back(static_cast<char>(c));
    EXPECT_EQ(unscramble(scramble(all)), all);
}

TEST(PasswordScrambler, RefusesWhatCannotBeSaved) {
    bool ok = true;
    // More than sixteen characters, a byte above 127, Cp932 text and an embedded NUL are all
    // refused with empty output and false.
    EXPECT_EQ(scramble(std::string(17, 'a'), &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(scramble("pa\xe9ss", &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(scramble(Sj("パス"), &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(scramble(std::string("pa\0ss", 5), &ok), "");  // would not read back
    EXPECT_FALSE(ok);
    // An empty password scrambles to the marker alone, which reads back empty.
    EXPECT_EQ(unscramble(scramble("", &ok)), "");
    EXPECT_TRUE(ok);
}

TEST(PasswordScrambler, UnscramblesOnlyWhatTheProgramCouldHaveWritten) {
    struct Case {
        std::string stored;
        std::string plain;
        bool ok;
    };
    // The whole stored form of "abc" with a marker, used to build the altered cases below.
    const std::string abc = "004b0b9c15d41fd6";
    // Empty text and a marker alone read as an empty password with true; every refusal gives empty
    // plain text and false.
    const Case cases[] = {
        {"", "", true},
        {"abc", "", false},  // a cut marker
        {"004b", "", true},  // marker only
        {"ffff" + abc.substr(4), "abc", true},
        {scramble(std::string(16, 'z')), std::string(16, 'z'), true},
        {std::string(72, '1'), "", false},  // 18 groups: never written by the program
        {"004b0b9c15d4zzzz", "", false},    // not hexadecimal
        {"zzzz0b9c15d41fd6", "", false},    // the marker is not either
        {"004b0b9c15d40002", "", false},    // decodes to a NUL byte
        // A value cut or altered by hand must not read as another password.
        {abc + "12", "", false},
        {abc.substr(0, 15), "", false},
        {abc.substr(0, 13), "", false},
        {"004b0b9d15d41fd6", "", false},  // not a whole multiple: 2971 = 99 * 30 + 1
        {"004b0ba415d41fd6", "", false},  // 2980: between two characters
        {"004b0f0215d41fd6", "", false},  // 3842 = 128 * 30 + 2: above 127
        {"004bea6215d41fd6", "", false},  // 60002 = 2000 * 30 + 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // ok starts opposite to the expected result, so a call that never sets it fails the check.
        bool ok = !c.ok;
        EXPECT_EQ(unscramble(c.stored, &ok), c.plain);
        EXPECT_EQ(ok, c.ok);
    }
}

}  // namespace
}  // namespace kestrel
