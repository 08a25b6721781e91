// The TCP client form: polled by a worker (no owner) and with an owner window.
#include <cerrno>
#include <chrono>
#include <regex>
#include <thread>

#include "res/Ids.h"
#include "tests/net/NetSocketTestKit.h"
#include "tests/support/Deadline.h"

namespace kestrel {
namespace {

using test::LogHas;
using test::RawSocket;
using test::SocketLog;
using test::SocketOwner;

// Message number the owned client is built with; the owner test checks that every posted socket
// event arrives under it.
constexpr unsigned kEvents = WM_USER + 500;

// The identity the log gave the client's connection.
std::string ConnectionId(int port) {
    // Captures the eight hex digits the create line gave this port's connection, so later checks
    // match only lines of that connection.
    const std::regex create("T \\[TCP Client Socket Create\\] port = " + std::to_string(port) +
                            ", socket = ([0-9A-F]{8})");
    std::smatch found;
    const std::string log = SocketLog();
    // "?" when no create line for the port was traced, so every later LogHas built with it fails
    // instead of matching another socket.
    return std::regex_search(log, found, create) ? found[1].str() : std::string("?");
}

// Clients here get a null owner, so the test itself drives them through WaitReadable, Receive and
// Send.
class PolledClientTest : public test::SocketTest {};

TEST_F(PolledClientTest, ConnectsReadsAndSends) {
    RawSocket listener = RawSocket::Listener();
    const int port = listener.port();
    CNetSocket client("127.0.0.1", port, nullptr, 0, 0, 256);
    // On loopback the connect may finish at once or still be under way, so 0 and EINPROGRESS are
    // both accepted.
    const int created = client.GetLastError();
    EXPECT_TRUE(created == 0 || created == EINPROGRESS) << created;

    SocketEvent event;
    char buffer[256];
    // Before the server has sent anything, a read finds no data and returns -1.
    EXPECT_EQ(client.Receive(&event, buffer, sizeof buffer), -1);

    RawSocket server = listener.Accept();
    ASSERT_GE(server.fd(), 0);
    server.Send("+OK ready\r\n");
    ASSERT_EQ(client.WaitReadable(5000), 1);
    // 11 is the length of "+OK ready\r\n": 3 + 1 + 5 + 2.
    ASSERT_EQ(client.Receive(&event, buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "+OK ready\r\n");
    EXPECT_STREQ(event.peerAddress, "127.0.0.1");
    EXPECT_EQ(event.peerPort, port);

    // 14 is the length of "user kestrel\r\n": 4 + 1 + 7 + 2.
    EXPECT_EQ(client.Send("user kestrel\r\n", 14), 14);
    EXPECT_EQ(server.Read(), "user kestrel\r\n");

    const std::string id = ConnectionId(port);
    const std::string p = std::to_string(port);
    EXPECT_TRUE(LogHas("T [TCP Client Socket Connect] port = " + p + ", socket = " + id + "\r\n"));
    EXPECT_TRUE(LogHas("T [TCP Socket Connected (0)] ipaddr = 127.0.0.1, port = " + p +
                       ", socket = " + id + "\r\n"));
    // The data's own line end ends the line: the closing parenthesis falls behind it.
    EXPECT_TRUE(LogHas("T [TCP Socket Receive(size = 11)] ipaddr = 127.0.0.1, port = " + p +
                       ", socket = " + id + " (+OK ready\r\n"));
    EXPECT_TRUE(LogHas("T [TCP Socket Send(size = 14)] ipaddr = 127.0.0.1, port = " + p +
                       ", socket = " + id + " (user kestrel\r\n"));
}

// A refused connect is reported as the system gave it (ECONNREFUSED), also by every read and send
// after it: a failed check logs the reason, not "not connected".
TEST_F(PolledClientTest, ARefusedConnectIsReportedAsTheSystemSaidIt) {
    // The listener closes at the end of the block, leaving a port on which nothing listens, so the
    // client's connect is refused.
    int port = 0;
    {
        RawSocket gone = RawSocket::Listener();
        port = gone.port();
    }
    CNetSocket client("127.0.0.1", port, nullptr, 0, 0, 256);
    char buffer[64];
    // Polls in 50 ms slices until a read succeeds or the error is no longer a pending one (EAGAIN,
    // EINPROGRESS or 0).
    const auto deadline = std::chrono::steady_clock::now() + test::DeadlineMs(5000);
    int error = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        client.WaitReadable(50);
        if (client.Receive(nullptr, buffer, sizeof buffer) >= 0) break;
        error = client.GetLastError();
        if (error != EAGAIN && error != EINPROGRESS && error != 0) break;
    }
    EXPECT_EQ(error, ECONNREFUSED);
    // Once refused, the client keeps reporting ECONNREFUSED on every later read and send.
    EXPECT_EQ(client.Receive(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(client.GetLastError(), ECONNREFUSED);
    EXPECT_EQ(client.Send("quit\r\n", 6), -1);
    EXPECT_EQ(client.GetLastError(), ECONNREFUSED);
}

TEST_F(PolledClientTest, PeerCloseEndsTheConnection) {
    RawSocket listener = RawSocket::Listener();
    const int port = listener.port();
    CNetSocket client("127.0.0.1", port, nullptr, 0, 0, 256);
    RawSocket server = listener.Accept();
    // 9 bytes are sent ("+OK bye\r\n"), then the server closes, so the client sees data first and
    // end of stream second.
    server.Send("+OK bye\r\n");
    server.Close();

    char buffer[256];
    ASSERT_EQ(client.WaitReadable(5000), 1);
    EXPECT_EQ(client.Receive(nullptr, buffer, sizeof buffer), 9);
    ASSERT_EQ(client.WaitReadable(5000), 1);
    // The second readable wake is the end of stream; the read fails and the error becomes
    // ENOTCONN.
    EXPECT_EQ(client.Receive(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(client.GetLastError(), ENOTCONN);
    EXPECT_EQ(client.Send("quit\r\n", 6), -1);
    EXPECT_EQ(client.GetLastError(), ENOTCONN);
    EXPECT_EQ(client.Receive(nullptr, buffer, sizeof buffer), -1);
    // After the close, WaitReadable reports -1 at once instead of waiting.
    EXPECT_EQ(client.WaitReadable(0), -1);

    const std::string id = ConnectionId(port);
    const std::string p = std::to_string(port);
    EXPECT_TRUE(LogHas("T [TCP Socket Closed (0)] ipaddr = 127.0.0.1, port = " + p +
                       ", socket = " + id + "\r\n"));
    // Without an owner the close line shows no peer.
    EXPECT_TRUE(LogHas("T [TCP Socket Close] ipaddr = , port = 0, socket = " + id + "\r\n"));
    // The closing read is traced with size -1 and empty parentheses.
    EXPECT_TRUE(LogHas("T [TCP Socket Receive(size = -1)] ipaddr = 127.0.0.1, port = " + p +
                       ", socket = " + id + " ()\r\n"));
    // The closing read is the last one traced: later calls fail before reading.
    EXPECT_EQ(test::Count(SocketLog(), "Receive(size = -1)"), 1);
}

// The server accepts but never sends, so each of the 100 reads finds no data, and each one must
// still leave its own trace line.
TEST_F(PolledClientTest, EveryEmptyReadIsTraced) {
    RawSocket listener = RawSocket::Listener();
    CNetSocket client("127.0.0.1", listener.port(), nullptr, 0, 0, 256);
    RawSocket server = listener.Accept();
    char buffer[256];
    for (int i = 0; i < 100; ++i) ASSERT_EQ(client.Receive(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(test::Count(SocketLog(), "T [TCP Socket Receive(size = -1)] ipaddr = 127.0.0.1"),
              100);
    EXPECT_TRUE(client.GetLastError() == EAGAIN || client.GetLastError() == EWOULDBLOCK);
}

TEST_F(PolledClientTest, FailedConnectsNeverRead) {
    // Closing the listener frees a port on which the third case's connect can fail later, while
    // the constructor may still report no error.
    RawSocket gone = RawSocket::Listener();
    const int freedPort = gone.port();
    gone.Close();
    struct Case {
        const char* host;
        int port;
        // A nonzero error is compared right after construction; the port 70000 case lies above the
        // 16-bit port range.
        int error;  // 0: any, the connect may still be under way
        const char* trace;
    } const cases[] = {
        {"no-such-host.invalid", 110, EINVAL,
         "T [TCP Client Socket Connect Error!] port = 110, socket = 00000000, err = 22\r\n"},
        {"127.0.0.1", 70000, EINVAL,
         "T [TCP Client Socket Connect Error!] port = 70000, socket = 00000000, err = 22\r\n"},
        {"127.0.0.1", freedPort, 0, nullptr},
    };
    // For every case, three waited reads and one send must all fail, and the send must leave a
    // nonzero error.
    for (const auto& c : cases) {
        CNetSocket client(c.host, c.port, nullptr, 0, 0, 256);
        if (c.error) {
            EXPECT_EQ(client.GetLastError(), c.error) << c.host;
        }
        if (c.trace) {
            EXPECT_TRUE(LogHas(c.trace)) << c.trace;
        }
        char buffer[16];
        for (int i = 0; i < 3; ++i) {
            client.WaitReadable(1000);
            EXPECT_EQ(client.Receive(nullptr, buffer, sizeof buffer), -1) << c.host;
        }
        EXPECT_EQ(client.Send("x", 1), -1) << c.host;
        EXPECT_NE(client.GetLastError(), 0) << c.host;
    }
}

// A TCP client refuses datagram, broadcast and server-side calls, and the ones checked set
// ENOTCONN.
TEST_F(PolledClientTest, DatagramAndServerOperationsDoNotFit) {
    RawSocket listener = RawSocket::Listener();
    CNetSocket client("127.0.0.1", listener.port(), nullptr, 0, 0, 256);
    // Only used to supply a pointer argument to SendOne and CloseConnection.
    const int dummy = 0;
    EXPECT_EQ(client.SendTo("x", 1, "127.0.0.1", 9), -1);
    EXPECT_EQ(client.GetLastError(), ENOTCONN);
    EXPECT_EQ(client.SendTextTo("x", "127.0.0.1", 9), -1);
    EXPECT_EQ(client.BroadcastText("x"), -1);
    EXPECT_EQ(client.SendOne("x", 1, &dummy), -1);
    EXPECT_EQ(client.GetLastError(), ENOTCONN);
    EXPECT_FALSE(client.CloseConnection(&dummy));
}

// The mail and news checks poll their socket from a thread of their own.
TEST_F(PolledClientTest, WorkerThreadRunsADialogue) {
    RawSocket listener = RawSocket::Listener();
    CNetSocket client("127.0.0.1", listener.port(), nullptr, 0, 0, 256);
    std::string heard;
    int finalError = 0;
    // The worker answers each chunk it reads with "quit". It ends when WaitReadable reports the
    // connection over, when a read fails with ENOTCONN, or after 100 slices of 50 ms.
    std::thread worker([&] {
        char buffer[256];
        for (int slice = 0; slice < 100; ++slice) {
            if (client.WaitReadable(50) < 0) break;
            const int n = client.Receive(nullptr, buffer, sizeof buffer);
            if (n > 0) {
                heard.append(buffer, n);
                client.Send("quit\r\n", 6);
            }
            if (n < 0 && client.GetLastError() == ENOTCONN) break;
        }
        finalError = client.GetLastError();
    });
    // The main thread plays the server: it greets, waits for the worker's quit, then closes so the
    // worker sees the end.
    RawSocket server = listener.Accept();
    server.Send("+OK\r\n");
    EXPECT_EQ(server.Read(), "quit\r\n");
    server.Close();
    // heard and finalError are written by the worker and read only after join, which orders the
    // writes before the reads.
    worker.join();
    EXPECT_EQ(heard, "+OK\r\n");
    EXPECT_EQ(finalError, ENOTCONN);
}

// The client here gets a SocketOwner and kEvents, so data and the close arrive as events posted to
// the owner.
class OwnedClientTest : public test::SocketTest {};

TEST_F(OwnedClientTest, DeliversDataThenTheClose) {
    SocketOwner owner;
    RawSocket listener = RawSocket::Listener();
    const int port = listener.port();
    CNetSocket client("127.0.0.1", port, &owner, kEvents, 0, 256);
    RawSocket server = listener.Accept();

    char buffer[16];
    // With an owner, a direct Receive returns -1 but leaves the error at 0, because data goes to
    // the owner instead.
    EXPECT_EQ(client.Receive(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(client.GetLastError(), 0);
    // Waits until the connection is traced as made before the server sends.
    ASSERT_TRUE(test::SpinUntil([] { return LogHas("T [TCP Socket Connected (0)]"); }));

    server.Send("hello");
    // The first posted event must be the data, carrying both the event and the bytes.
    ASSERT_TRUE(test::SpinUntil([&] { return owner.got.size() == 1; }));
    const auto data = owner.got[0];
    EXPECT_EQ(data.message, kEvents);
    EXPECT_EQ(data.event.kind, SOCKEVT_DATA);
    ASSERT_TRUE(data.hasData);
    EXPECT_EQ(std::string(data.data.data, data.data.length), "hello");
    EXPECT_STREQ(data.event.peerAddress, "127.0.0.1");
    EXPECT_EQ(data.event.peerPort, port);

    server.Close();
    ASSERT_TRUE(test::SpinUntil([&] { return owner.got.size() == 2; }));
    const auto closed = owner.got[1];
    EXPECT_EQ(closed.event.kind, SOCKEVT_CLOSED);
    // The close event names the same socket as the data event, and carries no data.
    EXPECT_EQ(closed.event.socket, data.event.socket);
    EXPECT_FALSE(closed.hasData);
    EXPECT_EQ(client.Send("x", 1), -1);
    EXPECT_EQ(client.GetLastError(), ENOTCONN);

    // Id prints the low 32 bits of the socket pointer as eight hex digits, the form the trace
    // uses, so the create line's id must equal it.
    const std::string id = test::Id(data.event.socket);
    EXPECT_EQ(ConnectionId(port), id);
    EXPECT_TRUE(LogHas("T [TCP Socket Closed (0)] ipaddr = 127.0.0.1, port = " +
                       std::to_string(port) + ", socket = " + id + "\r\n"));
}

}  // namespace
}  // namespace kestrel
