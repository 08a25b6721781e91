#include "desktop/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {
namespace {

// A real directory (not a link) of this user's that nobody else may enter.
bool IsPrivateDir(const QString& dir) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(dir);
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The session's own folder; not ours to repair, so one that fails the test is passed over.
QString SessionDir() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(dir) || !IsPrivateDir(dir)) return {};
    return QDir::cleanPath(dir);
}

// Harrowgate/Kestrel in the user's cache directory. Making it: a symbolic link in its place is
// removed (its target is never entered), and a folder of ours that others may enter is closed.
QString CacheDir(bool make) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!QDir::isAbsolutePath(cache)) return {};
    const QString dir = QDir::cleanPath(cache + QStringLiteral("/Harrowgate/Kestrel"));
    if (make) {
        QDir().mkpath(QDir::cleanPath(dir + QStringLiteral("/..")));
        const QByteArray path = QFile::encodeName(dir);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                ::unlink(path.constData());
            else if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
                ::chmod(path.constData(), 0700);
        }
        ::mkdir(path.constData(), 0700);
    }
    return IsPrivateDir(dir) ? dir : QString();
}

QString SocketFileName(const QString& title) {
    QString name = title;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

bool Answers(const QString& path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(500)) return false;
    probe.disconnectFromServer();
    return true;
}

}  // namespace

std::vector<QString> InstanceSocketPaths(const QString& title, bool make) {
    std::vector<QString> paths;
    const QString name = SocketFileName(title);
    const QString session = SessionDir();
    if (!session.isEmpty()) paths.push_back(session + QLatin1Char('/') + name);
    // A home folder may be shared by several computers: the cache folder's socket names the
    // computer, so that a copy on another one is not taken for a dead one.
    const QString cache = CacheDir(make && session.isEmpty());
    if (!cache.isEmpty())
        paths.push_back(cache + QLatin1Char('/') + name + QLatin1Char('-') +
                        QSysInfo::machineHostName());
    return paths;
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

bool SingleInstance::AnyRunning(const std::vector<QString>& titles) {
    for (const QString& title : titles) {
        for (const QString& path : InstanceSocketPaths(title, false)) {
            if (Answers(path)) return true;
        }
    }
    return false;
}

bool SingleInstance::Claim(const QString& title) {
    const std::vector<QString> paths = InstanceSocketPaths(title, true);
    if (paths.empty()) return false;
    const QString& path = paths.front();
    // The folder keeps other users out. The socket is bound in its place (no socket options:
    // those make Qt bind elsewhere and rename over the name), so of two copies that start at
    // once only one gets it.
    m_server = std::make_unique<QLocalServer>();
    if (m_server->listen(path)) return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !Answers(path)) {
        QLocalServer::removeServer(path);
        if (m_server->listen(path)) return true;
    }
    m_server.reset();
    return false;
}

}  // namespace kestrel
