// The ident port's bind helper, kestrel-identd-bind, and the responder's road through it. The
// helper binds the real port 113, so these tests run in a network namespace of their own
// (root). Root may bind 113 itself: the responder's tests take CAP_NET_BIND_SERVICE out of this
// thread's effective set first, which leaves the helper (started afresh as root) its right.
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ident/CIdentificationWnd.h"
#include "ident/IdentPortHelper.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/Spin.h"
#include "tests/support/WorkerTestSupport.h"

namespace kestrel {
namespace {

using test::PrivateNetwork;
using test::RecordingLogSink;
using test::SpinUntil;
using Strings = std::vector<std::string>;

constexpr const char* kHelper = KESTREL_PORT_HELPER;

sockaddr_in Address(const char* dotted, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// 0 when this process may bind port on loopback now, else the error.
int BindError(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Address("127.0.0.1", port);
    const int error =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Whether anything accepts connections on port of loopback.
bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Address("127.0.0.1", port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The descriptors this process has open.
std::set<std::string> OpenDescriptors() {
    std::set<std::string> names;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// No child of this process is left, running or unreaped.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// This thread without CAP_NET_BIND_SERVICE in its effective set, for the object's life.
class WithoutBindRight {
public:
    WithoutBindRight() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, m_saved, sizeof lowered);
        lowered[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
        m_ok = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutBindRight() {
        if (m_ok) ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutBindRight(const WithoutBindRight&) = delete;
    WithoutBindRight& operator=(const WithoutBindRight&) = delete;

    bool Ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// One asking server's query to the responder on this thread's loop: what came back before
// the responder closed the connection, none when it did not answer and close.
std::optional<std::string> AskIdent(int port, const std::string& query) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Address("127.0.0.1", port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const bool connected = SpinUntil([fd] {
        pollfd ready{fd, POLLOUT, 0};
        return ::poll(&ready, 1, 0) > 0;
    });
    std::string received;
    bool closed = false;
    if (connected && ::send(fd, query.data(), query.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(query.size())) {
        closed = SpinUntil([&] {
            char buffer[512];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    received.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            }
        });
    }
    ::close(fd);
    if (!closed) return std::nullopt;
    return received;
}

// What the helper did when run by hand: its exit status (-1: did not end in time) and what it
// sent on its standard input's socket.
struct HelperRun {
    int exitStatus = -1;
    std::size_t bytes = 0;
    std::size_t descriptors = 0;
};

enum class Input { UnixSocket, NullDevice, Pipe };

HelperRun RunHelper(const Strings& arguments, Input input) {
    HelperRun run;
    int pair[2] = {-1, -1};
    int given = -1;
    switch (input) {
        case Input::UnixSocket:
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
            given = pair[1];
            break;
        case Input::NullDevice:
            given = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            break;
        case Input::Pipe:
            ::pipe2(pair, O_CLOEXEC);
            given = pair[0];
            break;
    }
    std::vector<char*> argv{const_cast<char*>(kHelper)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char* const envp[] = {nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, given, 0);
    // Its reasons for refusing are for a person; here they would only fill the test's output.
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, kHelper, &actions, nullptr, argv.data(), envp);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + test::DeadlineMs(5000);
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        } else if (WIFEXITED(status)) {
            run.exitStatus = WEXITSTATUS(status);
        }
    }
    if (input == Input::UnixSocket) {
        ::close(pair[1]);
        char data[64];
        iovec part{data, sizeof data};
        alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(pair[0], &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        run.bytes = n > 0 ? static_cast<std::size_t>(n) : 0;
        for (cmsghdr* h = CMSG_FIRSTHDR(&message); h; h = CMSG_NXTHDR(&message, h)) {
            if (h->cmsg_type != SCM_RIGHTS) continue;
            const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
                ::close(fd);
                ++run.descriptors;
            }
        }
        ::close(pair[0]);
    } else {
        ::close(given);
        if (input == Input::Pipe) ::close(pair[1]);
    }
    return run;
}

TEST(IdentPortHelper, HandsOverAListeningSocketOnTheIdentPortAndIsGone) {
    PrivateNetwork net(PrivateNetwork::Shape::LoopbackOnly);
    ASSERT_TRUE(net.Ok()) << PrivateNetwork::kWhy;
    const std::set<std::string> before = OpenDescriptors();

    int fd = -1;
    ASSERT_EQ(ident::OpenThroughHelper(kHelper, "127.0.0.1", 113, fd), 0);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(NoChildLeft());

    sockaddr_in local{};
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, dotted, sizeof dotted);
    EXPECT_STREQ(dotted, "127.0.0.1");
    EXPECT_EQ(ntohs(local.sin_port), 113);
    int accepting = 0;
    length = sizeof accepting;
    ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length);
    EXPECT_EQ(accepting, 1);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    // A connection to the port lands on the socket handed over.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in port113 = Address("127.0.0.1", 113);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&port113), sizeof port113), 0);
    pollfd pending{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&pending, 1, test::Deadline(5000)), 1);
    const int accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE(accepted, 0);
    ::close(accepted);
    ::close(client);

    std::set<std::string> after = OpenDescriptors();
    after.erase(std::to_string(fd));
    EXPECT_EQ(after, before);  // the socket pair and the helper's ends are all closed
    ::close(fd);
}

TEST(IdentPortHelper, TheResponderWithoutTheRightToBindAnswersOnTheHelpersSocket) {
    PrivateNetwork net(PrivateNetwork::Shape::LoopbackOnly);
    ASSERT_TRUE(net.Ok()) << PrivateNetwork::kWhy;
    WithoutBindRight lowered;
    ASSERT_TRUE(lowered.Ok());
    ASSERT_EQ(BindError(113), EACCES) << "this thread may still bind port 113 itself";

    RecordingLogSink log;
    CIdentificationWnd wnd(WorkerContext{nullptr, &log, nullptr});
    wnd.SetPortHelper(kHelper);
    ASSERT_TRUE(wnd.Start(113, "alice"));
    EXPECT_EQ(wnd.Port(), 113);
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(AskIdent(113, "6193, 23\r\n"), "6193, 23:USERID:MS-DOS:alice\r\n");
    EXPECT_TRUE(SpinUntil([&] { return wnd.OpenConnections() == 0; }));

    const Strings texts = log.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "ident socket ready\r\n");
    EXPECT_EQ(texts[1], "6193, 23\r\n");
    EXPECT_TRUE(texts[2].ends_with(") 6193, 23:USERID:MS-DOS:alice\r\n")) << texts[2];
}

TEST(IdentPortHelper, WithoutAHelperThatOpensThePortTheStartFailsAsBefore) {
    PrivateNetwork net(PrivateNetwork::Shape::LoopbackOnly);
    ASSERT_TRUE(net.Ok()) << PrivateNetwork::kWhy;
    WithoutBindRight lowered;
    ASSERT_TRUE(lowered.Ok());
    ASSERT_EQ(BindError(113), EACCES);

    struct Case {
        const char* what;
        int port;
        std::string helper;
    } cases[] = {
        {"no helper installed", 113, ""},
        {"a helper that is not there", 113, "/nonexistent/kestrel-identd-bind"},
        {"a helper that fails", 113, "/bin/false"},
        {"another low port", 114, kHelper},
    };
    for (const Case& c : cases) {
        RecordingLogSink log;
        CIdentificationWnd wnd(WorkerContext{nullptr, &log, nullptr});
        wnd.SetPortHelper(c.helper);
        EXPECT_FALSE(wnd.Start(c.port, "alice")) << c.what;
        EXPECT_FALSE(Listening(c.port)) << c.what;
        EXPECT_EQ(log.Texts(), Strings{"ident socket ready\r\n"}) << c.what;
        EXPECT_TRUE(NoChildLeft()) << c.what;
    }
}

TEST(IdentPortHelper, RefusesEverythingButItsOneJob) {
    // As root in a namespace of the test's own, where the helper could bind any port: what it
    // refuses, it refuses by itself.
    PrivateNetwork net(PrivateNetwork::Shape::LoopbackOnly);
    ASSERT_TRUE(net.Ok()) << PrivateNetwork::kWhy;

    struct Case {
        Strings arguments;
        Input input;
        int exitStatus;
        std::size_t descriptors;
    } cases[] = {
        // Its one job, to show that what the others do not get is withheld, not lost.
        {{"127.0.0.1", "113"}, Input::UnixSocket, 0, 1},
        {{"0.0.0.0", "113"}, Input::UnixSocket, 0, 1},
        // Any other port, in any spelling.
        {{"127.0.0.1", "114"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "25"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "0"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "0113"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "113 "}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "+113"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "0x71"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "65649"}, Input::UnixSocket, 2, 0},  // 113 + 65536
        {{"127.0.0.1", ""}, Input::UnixSocket, 2, 0},
        // Addresses that are not four dotted decimal parts.
        {{"localhost", "113"}, Input::UnixSocket, 2, 0},
        {{"127.1", "113"}, Input::UnixSocket, 2, 0},
        {{"0177.0.0.1", "113"}, Input::UnixSocket, 2, 0},
        {{"::1", "113"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1:114", "113"}, Input::UnixSocket, 2, 0},
        {{"", "113"}, Input::UnixSocket, 2, 0},
        // Any other number of arguments.
        {{}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1"}, Input::UnixSocket, 2, 0},
        {{"127.0.0.1", "113", "114"}, Input::UnixSocket, 2, 0},
        // A standard input it cannot hand a socket over.
        {{"127.0.0.1", "113"}, Input::NullDevice, 2, 0},
        {{"127.0.0.1", "113"}, Input::Pipe, 2, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += " '" + a + "'";
        shown += " input " + std::to_string(static_cast<int>(c.input));
        const HelperRun run = RunHelper(c.arguments, c.input);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << shown;
        EXPECT_EQ(run.descriptors, c.descriptors) << shown;
        if (c.input == Input::UnixSocket) {
            EXPECT_EQ(run.bytes, c.descriptors ? 4u : 0u) << shown;
        }
    }
    // It bound nothing that outlived it.
    EXPECT_EQ(BindError(113), 0);
    EXPECT_EQ(BindError(114), 0);
}

// Stand-ins for a helper that does not keep to its part: each answers the program's call in
// its own wrong way.
TEST(IdentPortHelper, AHelperThatMisbehavesGivesNoSocketAndLeavesNothingBehind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each stand-in leaves a mark just before it sends (it may be ended as soon as it has), so
    // that one that failed on its own before is not taken for the program's refusal.
    const char* const prologue =
        "#!/usr/bin/python3\n"
        "import socket, struct, sys, time\n"
        "out = socket.socket(fileno=0)\n"
        "def listening(kind=socket.SOCK_STREAM):\n"
        "    s = socket.socket(socket.AF_INET, kind)\n"
        "    s.bind(('127.0.0.1', 0))\n"
        "    if kind == socket.SOCK_STREAM: s.listen(1)\n"
        "    return s\n"
        "def ready():\n"
        "    open(sys.argv[0] + '.ready', 'w').close()\n";
    // Time enough for any answer; the one that never comes is waited for briefly.
    const int answerMs = test::Deadline(10000);
    struct Case {
        const char* what;
        const char* body;
        int error;
    } cases[] = {
        {"ends without a word", "ready()\n", EPROTO},
        {"reports its bind error", "ready(); out.send(struct.pack('i', 98))\n", 98},
        {"half a status", "ready(); out.send(b'\\0\\0')\n", EPROTO},
        {"success without a socket", "ready(); out.send(struct.pack('i', 0))\n", EPROTO},
        {"a socket on another port",
         "s = listening(); ready()\nsocket.send_fds(out, [struct.pack('i', 0)], [s.fileno()])\n",
         EPROTO},
        {"a datagram socket",
         "s = listening(socket.SOCK_DGRAM); ready()\n"
         "socket.send_fds(out, [struct.pack('i', 0)], [s.fileno()])\n",
         EPROTO},
        {"an error with a socket",
         "s = listening(); ready()\nsocket.send_fds(out, [struct.pack('i', 13)], [s.fileno()])\n",
         EPROTO},
        {"two sockets",
         "s, t = listening(), listening(); ready()\n"
         "socket.send_fds(out, [struct.pack('i', 0)], [s.fileno(), t.fileno()])\n",
         EPROTO},
        {"answers and stays", "ready(); out.send(struct.pack('i', 13)); time.sleep(60)\n", 13},
        {"never answers", "time.sleep(60)\n", ETIMEDOUT},
    };
    int serial = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("helper%1").arg(++serial));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(prologue);
        script.write(c.body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

        const std::set<std::string> before = OpenDescriptors();
        int fd = -1;
        const int timeoutMs = c.error == ETIMEDOUT ? 300 : answerMs;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(ident::OpenThroughHelper(QFile::encodeName(path).toStdString(), "127.0.0.1", 113,
                                           fd, timeoutMs),
                  c.error)
            << c.what;
        // (A stand-in that never answers shows itself: any failure of its own would end it.)
        if (c.error != ETIMEDOUT) {
            EXPECT_TRUE(QFile::exists(path + QStringLiteral(".ready"))) << c.what;
        }
        EXPECT_EQ(fd, -1) << c.what;
        EXPECT_EQ(OpenDescriptors(), before) << c.what;
        EXPECT_TRUE(NoChildLeft()) << c.what;
        // A helper that stays after its answer is ended, not waited for: its sleep would
        // take a minute.
        EXPECT_LT(std::chrono::steady_clock::now() - started, test::DeadlineMs(20000)) << c.what;
    }
}

}  // namespace
}  // namespace kestrel
