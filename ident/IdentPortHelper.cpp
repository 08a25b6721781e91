#include "ident/IdentPortHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef KESTREL_PORT_HELPER_DIR_FROM_BIN
#define KESTREL_PORT_HELPER_DIR_FROM_BIN "../lib/kestrel"
#endif

namespace kestrel::ident {
namespace {

// A descriptor closed when it goes out of scope.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : m_fd(fd) {}
    ~OwnedFd() { Reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The helper's one message: its status, and the descriptors that came with it (a helper
// that sent more than one gets them all closed).
struct HelperAnswer {
    bool complete = false;
    std::int32_t status = 0;
    std::vector<int> descriptors;
};

HelperAnswer ReadAnswer(int fd) {
    HelperAnswer answer;
    std::int32_t status = 0;
    iovec data{&status, sizeof status};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return answer;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
            answer.descriptors.push_back(received);
        }
    }
    answer.complete = got == static_cast<ssize_t>(sizeof status) &&
                      (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    answer.status = status;
    return answer;
}

// Whether fd is what was asked for: a listening IPv4 TCP socket on address:port.
bool IsListeningOn(int fd, const in_addr& address, int port) {
    int type = 0;
    int accepting = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    length = sizeof accepting;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting)
        return false;
    sockaddr_in local{};
    length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    return local.sin_family == AF_INET && local.sin_addr.s_addr == address.s_addr &&
           ntohs(local.sin_port) == port;
}

// Waits for the helper's message at most timeoutMs; false when none came.
bool WaitReadable(int fd, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

void Reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The helper with the socket pair's other end as its standard input, descriptors 1 and 2 the
// program's, nothing else open, and an empty environment. 0 or the error number.
int Spawn(const std::string& helper, const std::string& address, int port, int input, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0) return error;
    int error = ::posix_spawn_file_actions_adddup2(&actions, input, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    const std::string portText = std::to_string(port);
    char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(address.c_str()),
                          const_cast<char*>(portText.c_str()), nullptr};
    char* const envp[] = {nullptr};
    if (error == 0) error = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

std::string FindPortHelper() {
    if (!QCoreApplication::instance()) return {};
    const QString bin = QCoreApplication::applicationDirPath();
    if (bin.isEmpty()) return {};
    const QString name = QString::fromLatin1(kHelperName);
    const QString candidates[] = {
        bin + QLatin1Char('/') + QString::fromLatin1(KESTREL_PORT_HELPER_DIR_FROM_BIN) +
            QLatin1Char('/') + name,
        bin + QLatin1Char('/') + name,
    };
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QFile::encodeName(info.absoluteFilePath()).toStdString();
    }
    return {};
}

int OpenThroughHelper(const std::string& helper, const std::string& address, int port, int& fd,
                      int timeoutMs) {
    fd = -1;
    in_addr wanted{};
    if (helper.empty() || port <= 0 || port > 65535 ||
        ::inet_pton(AF_INET, address.c_str(), &wanted) != 1)
        return EINVAL;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return errno;
    OwnedFd ours(pair[0]);
    OwnedFd theirs(pair[1]);

    pid_t pid = -1;
    if (const int error = Spawn(helper, address, port, theirs.Get(), pid); error != 0) return error;
    theirs.Reset();

    const bool answered = WaitReadable(ours.Get(), timeoutMs);
    HelperAnswer answer;
    if (answered) answer = ReadAnswer(ours.Get());
    // Its work is done once it has answered (or failed to): a helper that would linger is
    // ended here, so the wait below is never longer than the time-out above. It is our own
    // child and not reaped yet, so the pid can be no other process.
    ::kill(pid, SIGKILL);
    Reap(pid);
    if (!answered) return ETIMEDOUT;

    OwnedFd listening;
    for (const int received : answer.descriptors) {
        if (listening.Get() < 0 && answer.descriptors.size() == 1)
            listening.Reset(received);
        else
            ::close(received);
    }
    if (!answer.complete) return EPROTO;
    if (answer.status != 0)
        return listening.Get() < 0 && answer.status > 0 ? answer.status : EPROTO;
    if (listening.Get() < 0 || !IsListeningOn(listening.Get(), wanted, port)) return EPROTO;
    fd = listening.Release();
    return 0;
}

}  // namespace kestrel::ident
