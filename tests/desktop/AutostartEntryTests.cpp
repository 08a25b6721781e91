// The autostart entry against private configuration directories.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

#include "desktop/AutostartEntry.h"

namespace kestrel {
namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Creates any missing parent folders first, then truncates and writes; it is used both for entries
// and for planting an ordinary file where a folder is expected.
void Put(const QString& file, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Each test has its own user and shared configuration directories and PATH.
class AutostartTest : public ::testing::Test {
protected:
    // The three variables are saved before being overridden so that TearDown can put them back in
    // the same index order: 0 is XDG_CONFIG_HOME, 1 is XDG_CONFIG_DIRS, 2 is PATH. Every directory
    // points inside the temporary root.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_saved = {qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_DIRS"), qgetenv("PATH")};
        qputenv("XDG_CONFIG_HOME", Dir("home").toLocal8Bit());
        // The list is colon-separated with shared1 first; the last test relies on that order when
        // shared1's Hidden entry outweighs shared2's.
        qputenv("XDG_CONFIG_DIRS", (Dir("shared1") + ":"_L1 + Dir("shared2")).toLocal8Bit());
        // PATH holds only the private bin folder, so the Exec test decides which kestrel is found
        // on it.
        qputenv("PATH", Dir("bin").toLocal8Bit());
    }
    // Restores each variable from the index it was saved under in SetUp.
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", m_saved[0]);
        qputenv("XDG_CONFIG_DIRS", m_saved[1]);
        qputenv("PATH", m_saved[2]);
    }
    // Maps a short name to a path under the temporary root; the folder itself exists only once
    // something is Put into it or mkpath makes it.
    QString Dir(const char* name) const { return m_root.filePath(QString::fromLatin1(name)); }
    // The expected paths are spelled out here rather than taken from AutostartEntry, so the first
    // check of the on/off test compares the class's path against an independent one.
    QString UserFile() const {
        return Dir("home") + "/autostart/jp.co.harrowgate.Kestrel.desktop"_L1;
    }
    QString SharedFile(const char* dir) const {
        return Dir(dir) + "/autostart/jp.co.harrowgate.Kestrel.desktop"_L1;
    }

    QTemporaryDir m_root;
    std::array<QByteArray, 3> m_saved;
};

TEST_F(AutostartTest, ExecNamesTheProgramSoTheDesktopStartsThatOne) {
    struct Case {
        QString program;
        QString exec;
    };
    // An owner-executable script in the private bin folder, so a program at exactly that path
    // counts as the one found on PATH.
    Put(Dir("bin") + "/kestrel"_L1, "#!/bin/sh\n");
    QFile::setPermissions(Dir("bin") + "/kestrel"_L1, QFile::ReadOwner | QFile::ExeOwner);
    const Case cases[] = {
        // The one on PATH is named the way the installed desktop entry names it.
        {Dir("bin") + "/kestrel"_L1, "kestrel"_L1},
        // Another of the same name (a build tree) by its absolute path.
        {"/opt/build/kestrel"_L1, "/opt/build/kestrel"_L1},
        {"/home/a b/build/kestrel"_L1, "\"/home/a b/build/kestrel\""_L1},
        // Quoted, then the backslash escaped again as the entry's string value.
        {"/tmp/$x`y\"z/kestrel"_L1, "\"/tmp/\\\\$x\\\\`y\\\\\"z/kestrel\""_L1},
        {"/tmp/100%/kestrel"_L1, "/tmp/100%%/kestrel"_L1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(AutostartEntry(c.program).ExecValue(), c.exec);
    }
}

TEST_F(AutostartTest, OnWritesTheEntryAndOffRemovesOnlyIt) {
    const AutostartEntry entry("/opt/build/kestrel"_L1);
    EXPECT_EQ(entry.UserFile(), UserFile());
    EXPECT_FALSE(entry.Enabled());
    // A neighbouring entry in the same folder: turning off must leave it byte for byte.
    Put(Dir("home") + "/autostart/other.desktop"_L1, "[Desktop Entry]\nExec=other\n");

    ASSERT_TRUE(entry.SetEnabled(true));
    EXPECT_TRUE(entry.Enabled());
    const QByteArray text = ReadAll(UserFile());
    for (const char* line :
         {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Kestrel for Intranet\n",
          "\nExec=/opt/build/kestrel\n", "\nIcon=jp.co.harrowgate.Kestrel\n",
          "\nX-GNOME-Autostart-enabled=true\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    // When on, no Hidden key is written, since Hidden=true makes the desktop ignore the entry.
    EXPECT_FALSE(text.contains("Hidden"));
    // No copy of a half-written file is left beside it.
    EXPECT_EQ(QDir(Dir("home") + "/autostart"_L1).entryList(QDir::Files | QDir::Hidden).size(), 2);

    ASSERT_TRUE(entry.SetEnabled(true));  // again: same file, nothing added
    EXPECT_EQ(ReadAll(UserFile()), text);

    // With no shared entry to hide, off deletes the user file outright.
    ASSERT_TRUE(entry.SetEnabled(false));
    EXPECT_FALSE(entry.Enabled());
    EXPECT_FALSE(QFileInfo::exists(UserFile()));
    EXPECT_EQ(ReadAll(Dir("home") + "/autostart/other.desktop"_L1),
              "[Desktop Entry]\nExec=other\n");
    // Turning off what is already off still reports success.
    EXPECT_TRUE(entry.SetEnabled(false));
}

// The user file exists in both cases yet reads as off; turning on rewrites that same file into an
// enabled one.
TEST_F(AutostartTest, AUserEntryThatTheDesktopTurnedOffReadsAsOff) {
    const AutostartEntry entry("/opt/build/kestrel"_L1);
    for (const char* text : {"[Desktop Entry]\nExec=kestrel\nHidden=true\n",
                             "[Desktop Entry]\nExec=kestrel\nX-GNOME-Autostart-enabled=false\n"}) {
        SCOPED_TRACE(text);
        Put(UserFile(), text);
        EXPECT_FALSE(entry.Enabled());
        ASSERT_TRUE(entry.SetEnabled(true));
        EXPECT_TRUE(entry.Enabled());
    }
}

// Only the second shared folder has an entry and there is no user file, so the entry reads as on.
TEST_F(AutostartTest, TheAdministratorsSharedEntryIsTurnedOffForOneUserByHidingIt) {
    const QByteArray shared = "[Desktop Entry]\nType=Application\nExec=kestrel\n";
    Put(SharedFile("shared2"), shared);
    const AutostartEntry entry("/opt/build/kestrel"_L1);
    EXPECT_TRUE(entry.Enabled());

    // Off leaves the shared entry untouched and writes a user file with Hidden=true over it.
    ASSERT_TRUE(entry.SetEnabled(false));
    EXPECT_FALSE(entry.Enabled());
    EXPECT_TRUE(ReadAll(UserFile()).contains("\nHidden=true\n"));
    EXPECT_EQ(ReadAll(SharedFile("shared2")), shared);

    // On again rewrites the user file without Hidden rather than deleting it.
    ASSERT_TRUE(entry.SetEnabled(true));
    EXPECT_TRUE(entry.Enabled());
    EXPECT_FALSE(ReadAll(UserFile()).contains("Hidden"));

    // The first shared directory speaks for all: one shipped off (Hidden) there is off.
    ASSERT_TRUE(entry.SetEnabled(false));
    // With the user file removed only the shared folders decide, and shared1 comes before shared2
    // in XDG_CONFIG_DIRS.
    Put(SharedFile("shared1"), "[Desktop Entry]\nExec=kestrel\nHidden=true\n");
    ASSERT_TRUE(QFile::remove(UserFile()));
    EXPECT_FALSE(entry.Enabled());
}

// A symbolic link planted where the entry goes is replaced by the entry itself: the file it
// points to keeps its text, and a dangling one's target is not made. Both ways of writing the
// entry: turning it on, and hiding an administrator's shared entry.
TEST_F(AutostartTest, ALinkPlantedAtTheEntryIsReplacedNotFollowed) {
    struct Case {
        const char* name;
        bool targetExists;
        bool enable;
        const char* wanted;
    };
    // When enable is false a shared entry is planted first, so off has to write a Hidden user
    // entry instead of just removing the file.
    const Case cases[] = {
        {"on, link to a file", true, true, "\nExec=/opt/build/kestrel\n"},
        {"on, dangling link", false, true, "\nExec=/opt/build/kestrel\n"},
        {"hidden, link to a file", true, false, "\nHidden=true\n"},
        {"hidden, dangling link", false, false, "\nHidden=true\n"},
    };
    const AutostartEntry entry("/opt/build/kestrel"_L1);
    const QString target = Dir("victim") + "/profile"_L1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no victim folder, no user file and no shared entry.
        QDir(Dir("victim")).removeRecursively();
        QFile::remove(UserFile());
        QFile::remove(SharedFile("shared2"));
        if (!c.enable) Put(SharedFile("shared2"), "[Desktop Entry]\nExec=kestrel\n");
        ASSERT_TRUE(QDir().mkpath(Dir("victim")));
        if (c.targetExists) Put(target, "precious\n");
        ASSERT_TRUE(QDir().mkpath(Dir("home") + "/autostart"_L1));
        // The link sits at the user entry's path and points at the target, which may not exist.
        ASSERT_TRUE(QFile::link(target, UserFile()));

        ASSERT_TRUE(entry.SetEnabled(c.enable));
        EXPECT_EQ(entry.Enabled(), c.enable);
        EXPECT_FALSE(QFileInfo(UserFile()).isSymLink());
        EXPECT_TRUE(ReadAll(UserFile()).contains(c.wanted)) << ReadAll(UserFile()).toStdString();
        if (c.targetExists)
            EXPECT_EQ(ReadAll(target), "precious\n");
        else
            EXPECT_FALSE(QFileInfo::exists(target));
        // The victim folder holds exactly the planted file or nothing, so nothing was created
        // through the link.
        EXPECT_EQ(QDir(Dir("victim"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .size(),
                  c.targetExists ? 1 : 0);
    }
}

// A plain file where the autostart folder belongs makes the folder impossible to create, so
// SetEnabled returns false and the entry still reads as off.
TEST_F(AutostartTest, AFolderThatCannotBeMadeIsReported) {
    Put(Dir("home") + "/autostart"_L1, "a file where the folder belongs");
    const AutostartEntry entry("/opt/build/kestrel"_L1);
    EXPECT_FALSE(entry.SetEnabled(true));
    EXPECT_FALSE(entry.Enabled());
}

}  // namespace
}  // namespace kestrel
