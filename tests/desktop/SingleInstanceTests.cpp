// One program per user: a running instance is found under any of its titles, in a folder no
// other user can reach.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>

#include "desktop/SingleInstance.h"

namespace kestrel {
namespace {

using namespace Qt::Literals::StringLiterals;

int ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// A socket file that nobody listens on, as a killed copy leaves it.
bool LeaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(),
                std::min<std::size_t>(name.size(), sizeof addr.sun_path - 1));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

// A socket that another program listens on; the descriptor, or -1.
int ListenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(),
                std::min<std::size_t>(name.size(), sizeof addr.sun_path - 1));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Each test has its own session folder and cache directory.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_saved = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME")};
        ASSERT_EQ(::mkdir(QFile::encodeName(Dir("run")).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", Dir("run").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", Dir("cache").toLocal8Bit());
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", m_saved[0]);
        qputenv("XDG_CACHE_HOME", m_saved[1]);
    }
    QString Dir(const char* name) const { return m_root.filePath(QString::fromLatin1(name)); }
    QString CacheDir() const { return Dir("cache") + "/Harrowgate/Kestrel"_L1; }

    const QString m_title = QStringLiteral("Kestrel desktop test %1").arg(getpid());
    QTemporaryDir m_root;
    std::array<QByteArray, 2> m_saved;
};

TEST_F(SingleInstanceTest, ASecondClaimantSeesTheFirst) {
    EXPECT_FALSE(SingleInstance::AnyRunning({m_title}));
    QString path;
    {
        SingleInstance first;
        ASSERT_TRUE(first.Claim(m_title));
        path = InstanceSocketPaths(m_title, false).front();
        EXPECT_TRUE(SingleInstance::AnyRunning({"other"_L1, m_title}));
        // Two copies started at once both find nobody running; only one gets the name.
        SingleInstance second;
        EXPECT_FALSE(second.Claim(m_title));
        EXPECT_TRUE(SingleInstance::AnyRunning({m_title}));
        // Knocks, more than the queue holds, before the running copy has looked at any: each
        // still finds it, and once it has looked there is room again.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(SingleInstance::AnyRunning({m_title}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(SingleInstance::AnyRunning({m_title}));
    }
    EXPECT_FALSE(SingleInstance::AnyRunning({m_title}));
    EXPECT_FALSE(QFileInfo::exists(path));  // the name goes with the copy
}

// Whoever made the name in the shared /tmp first (another user) neither stops the start nor
// is taken for this user's copy.
TEST_F(SingleInstanceTest, TheSocketLivesInTheSessionsFolderNotInTmp) {
    QString oldName = m_title;
    oldName.replace(u' ', u'_');
    oldName = "/tmp/"_L1 + oldName + u'-' + QString::number(getuid());
    ::unlink(QFile::encodeName(oldName).constData());
    const int squatter = ListenAt(oldName);
    ASSERT_GE(squatter, 0);
    const auto cleanUp = qScopeGuard([&] {
        ::close(squatter);
        ::unlink(QFile::encodeName(oldName).constData());
    });

    EXPECT_FALSE(SingleInstance::AnyRunning({m_title}));
    SingleInstance instance;
    ASSERT_TRUE(instance.Claim(m_title));
    const std::vector<QString> paths = InstanceSocketPaths(m_title, false);
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(QFileInfo(paths.front()).path(), Dir("run"));
    EXPECT_TRUE(QFileInfo(paths.front()).exists());
    EXPECT_FALSE(QFileInfo::exists(CacheDir()));
    EXPECT_TRUE(SingleInstance::AnyRunning({m_title}));
}

// A session folder that is missing, not absolute, open to others or a link is passed over
// for a private folder in the user's cache directory, which is made 0700; a link planted
// there is removed, never followed, and a folder of ours that others may enter is closed.
TEST_F(SingleInstanceTest, WithoutAPrivateSessionFolderTheCacheFolderIsMadePrivate) {
    struct Case {
        const char* name;
        std::function<QByteArray()> sessionDir;
        std::function<void()> cacheBefore;
    };
    const QString elsewhere = Dir("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const Case cases[] = {
        {"unset", [] { return QByteArray(); }, [] {}},
        {"relative", [] { return QByteArray("run"); }, [] {}},
        {"open to others",
         [&] {
             const QString dir = Dir("open");
             ::mkdir(QFile::encodeName(dir).constData(), 0755);
             ::chmod(QFile::encodeName(dir).constData(), 0755);
             return dir.toLocal8Bit();
         },
         [] {}},
        {"a link to a private folder, link in the cache",
         [&] {
             QFile::link(Dir("run"), Dir("runlink"));
             return Dir("runlink").toLocal8Bit();
         },
         [&] {
             ASSERT_TRUE(QDir().mkpath(Dir("cache") + "/Harrowgate"_L1));
             ASSERT_TRUE(QFile::link(elsewhere, CacheDir()));
         }},
        {"unset, cache folder open to others", [] { return QByteArray(); },
         [&] {
             ASSERT_TRUE(QDir().mkpath(CacheDir()));
             ASSERT_EQ(::chmod(QFile::encodeName(CacheDir()).constData(), 0755), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Dir("cache")).removeRecursively();
        const QByteArray session = c.sessionDir();
        if (session.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", session);
        c.cacheBefore();
        {
            SingleInstance instance;
            ASSERT_TRUE(instance.Claim(m_title));
            const std::vector<QString> paths = InstanceSocketPaths(m_title, false);
            ASSERT_EQ(paths.size(), 1u);
            EXPECT_EQ(QFileInfo(paths.front()).path(), CacheDir());
            EXPECT_TRUE(QFileInfo(paths.front()).exists());
            EXPECT_FALSE(QFileInfo(CacheDir()).isSymLink());
            EXPECT_EQ(ModeOf(CacheDir()), 0700);
            EXPECT_TRUE(QDir(elsewhere).isEmpty());
            EXPECT_TRUE(QDir(Dir("run")).isEmpty());
            EXPECT_TRUE(SingleInstance::AnyRunning({m_title}));
        }
        EXPECT_FALSE(SingleInstance::AnyRunning({m_title}));
    }
}

// A killed copy leaves its socket: nobody answers on it, so it is no copy that runs, and the
// next start takes the name.
TEST_F(SingleInstanceTest, ADeadCopysSocketIsRemovedAndTheStartGoesOn) {
    for (const bool session : {true, false}) {
        SCOPED_TRACE(session);
        if (!session) qunsetenv("XDG_RUNTIME_DIR");
        const std::vector<QString> paths = InstanceSocketPaths(m_title, true);
        ASSERT_EQ(paths.size(), 1u);
        ASSERT_TRUE(LeaveDeadSocket(paths.front()));
        ASSERT_TRUE(QFileInfo::exists(paths.front()));
        EXPECT_FALSE(SingleInstance::AnyRunning({m_title}));
        SingleInstance instance;
        ASSERT_TRUE(instance.Claim(m_title));
        EXPECT_TRUE(SingleInstance::AnyRunning({m_title}));
    }
}

}  // namespace
}  // namespace kestrel
