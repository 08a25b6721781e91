// kestrel-identd-bind: opens the ident port for Kestrel and hands the listening socket over.
//
// Port 113 is below 1024, which only a program holding cap_net_bind_service may bind. This
// helper is the one file of an installation that is given that capability, so that the
// windowed program holds none: a program with a file capability runs in secure-execution
// mode, and the desktop's libraries then ignore the session bus address of the environment,
// which leaves the keyring out of reach.
//
// It does one thing and refuses everything else. Called as
//
//     kestrel-identd-bind <IPv4 address, dotted> 113
//
// with a Unix-domain socket as its standard input, it makes a TCP socket, binds it to that
// address and port 113, listens on it, sends it over standard input (SCM_RIGHTS) with the
// four-byte value 0, and exits 0. A failed socket, bind or listen sends that call's error
// number instead, with no descriptor, and exits 1. Any other port, address form, argument
// count or standard input is refused before anything is made: nothing is sent, exit status
// 2. It reads no environment variable and no file, and it binds nothing but port 113.
//
// Deliberately plain: no Qt, no library of the program, nothing of the C++ library, so that
// it can be read whole in a few minutes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kIdentPort[] = "113";
constexpr std::uint16_t kIdentPortNumber = 113;
// The responder's own listening backlog; it sets it again when it takes the socket over.
constexpr int kBacklog = 5;

constexpr int kExitHandedOver = 0;
constexpr int kExitBindFailed = 1;
constexpr int kExitRefused = 2;

void Say(const char* text) {
    const char prefix[] = "kestrel-identd-bind: ";
    // Best effort: nothing more can be done when standard error is gone.
    if (::write(2, prefix, sizeof prefix - 1) < 0) return;
    if (::write(2, text, std::strlen(text)) < 0) return;
    if (::write(2, "\n", 1) < 0) return;
}

int Refuse(const char* why) {
    Say(why);
    Say("usage: kestrel-identd-bind <IPv4 address> 113, standard input a Unix-domain socket");
    return kExitRefused;
}

// Standard output and error open, on /dev/null when the caller closed them, so that the
// socket made below can never take descriptor 1 or 2 and receive what Say writes.
bool StandardDescriptorsOpen() {
    for (int fd = 1; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null != fd) return false;
    }
    return true;
}

bool StandardInputIsUnixSocket() {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(0, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return address.ss_family == AF_UNIX;
}

// One message on standard input: the four-byte status, and the descriptor when there is one.
bool Send(std::int32_t status, int descriptor) {
    iovec data{&status, sizeof status};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(0, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof status);
}

int ReportFailure(int error, const char* what) {
    Say(what);
    Send(error, -1);
    return kExitBindFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (!StandardDescriptorsOpen()) return kExitRefused;
    if (argc != 3) return Refuse("wrong number of arguments");
    if (std::strcmp(argv[2], kIdentPort) != 0) return Refuse("the only port it opens is 113");
    in_addr address{};
    // inet_pton takes exactly four decimal parts: no names, no short or octal forms.
    if (::inet_pton(AF_INET, argv[1], &address) != 1)
        return Refuse("the address is not a dotted IPv4 address");
    if (!StandardInputIsUnixSocket()) return Refuse("standard input is not a Unix-domain socket");

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return ReportFailure(errno, "no socket");
    // As the responder does for its own ports: a restart finds the port free of the
    // connections of the last run.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(kIdentPortNumber);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return ReportFailure(errno, "cannot bind port 113 (is it given cap_net_bind_service?)");
    if (::listen(fd, kBacklog) != 0) return ReportFailure(errno, "cannot listen on port 113");
    if (!Send(0, fd)) {
        Say("cannot hand the socket over");
        return kExitBindFailed;
    }
    return kExitHandedOver;
}
