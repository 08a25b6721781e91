#include "desktop/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// The socket address of path; false when the path does not fit.
bool AddressOf(const QString& path, sockaddr_un& addr) {
    const QByteArray name = QFile::encodeName(path);
    addr = {};
    addr.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

int UnixSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A copy listens there. A full queue still means one listens; nothing is waited for.
bool Answers(const QString& path) {
    sockaddr_un addr;
    if (!AddressOf(path, addr)) return false;
    const int fd = UnixSocket();
    if (fd < 0) return false;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const bool answers = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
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

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    m_knocks.reset();
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_path).constData());
}

bool SingleInstance::AnyRunning(const std::vector<QString>& titles) {
    for (const QString& title : titles) {
        for (const QString& path : InstanceSocketPaths(title, false)) {
            if (Answers(path)) return true;
        }
    }
    return false;
}

bool SingleInstance::Claim(const QString& title) {
    Release();
    const std::vector<QString> paths = InstanceSocketPaths(title, true);
    if (paths.empty()) return false;
    const QString& path = paths.front();
    sockaddr_un addr;
    if (!AddressOf(path, addr)) return false;
    const int fd = UnixSocket();
    if (fd < 0) return false;
    // The folder keeps other users out. The socket is bound in its place, so of two copies
    // that start at once only one gets it.
    const auto bindHere = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    };
    bool bound = bindHere();
    if (!bound && errno == EADDRINUSE && !Answers(path)) {
        ::unlink(addr.sun_path);
        bound = bindHere();
    }
    if (!bound || ::listen(fd, 16) != 0) {
        // A socket file bound here but not listening would be taken for a dead copy's.
        if (bound) ::unlink(addr.sun_path);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_knocks = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_knocks.get(), &QSocketNotifier::activated, [fd] {
        for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(c);
    });
    return true;
}

}  // namespace kestrel
