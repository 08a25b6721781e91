/*
 * Tests TLS over a polled client connection against a scripted loopback server whose certificates
 * come from a test CA. Each test builds a ScriptedTlsServer from a script of steps, connects a
 * PolledClient to its port, and wraps the client's channel in a TlsChannel with the host to check
 * and the CA file to trust. The test then runs Handshake directly, or StartTls after reading the
 * greeting, and checks the recorded fault, what Send and WaitReadable return afterwards, and the
 * lines and raw bytes the server saw once stopped. The last test checks the capability-list
 * scanner on raw bytes without any socket.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/EventLog.h"
#include "net/StartTls.h"
#include "net/TlsChannel.h"
#include "tests/fakes/ScriptedTlsServer.h"
#include "tests/fakes/TlsTestKit.h"
#include "tests/support/Deadline.h"

namespace kestrel {
namespace {

using test::PolledClient;
using test::ScriptedTlsServer;
using test::TestCertificates;
using test::TlsTestCertificates;
using test::TlsTiming;
using T = ScriptedTlsServer;
using Strings = std::vector<std::string>;

// Keeps every text posted to it; the upgrade test checks that the first one is the protocol's
// capability command.
class NullSink final : public LogSink {
public:
    void PostLog(std::string_view text) override { texts.emplace_back(text); }
    Strings texts;
};

// The certificate the server presents when a test needs a good one, taken from the shared set that
// Get returns.
const TestCertificates::Issued& Good() {
    return TlsTestCertificates::Get().good;
}
// Path of the test CA's file, given to the channel as the trust root.
const std::string& Ca() {
    return TlsTestCertificates::Get().pki->CaFile();
}

// Checks that the CA was made and that each of the four issued certificates has a file before
// other tests rely on them.
TEST(TlsCertificatesTest, TheTestCaAndItsCertificatesAreMade) {
    auto& c = TlsTestCertificates::Get();
    ASSERT_TRUE(c.pki->Ok());
    for (const auto* issued : {&c.good, &c.otherHost, &c.expired, &c.selfSigned}) {
        EXPECT_FALSE(issued->certFile.empty());
    }
}

// A server on its own TLS port that takes one line and answers it.
T::Script EchoScript() {
    // Handshakes at once, takes the client's user line, and answers with one line that the client
    // reads back over TLS.
    return {T::StartTls(), T::ExpectLine("user"), T::Send("+OK secured\r\n")};
}

// cert is a member pointer that picks which issued certificate the server presents; fault is what
// the channel must record.
struct HandshakeCase {
    const char* name;
    TestCertificates::Issued TlsTestCertificates::*cert;
    const char* host;
    bool withCa;
    const char* caFile;  // overrides withCa when set
    TlsFault fault;
};

// The cases vary the host (address or name), the certificate (good, another host's, expired,
// self-signed) and the trust (test CA, none, or a missing file).
const HandshakeCase kHandshakeCases[] = {
    {"good, by address", &TlsTestCertificates::good, "127.0.0.1", true, nullptr, TlsFault::None},
    {"good, by name", &TlsTestCertificates::good, "localhost", true, nullptr, TlsFault::None},
    {"another host's", &TlsTestCertificates::otherHost, "127.0.0.1", true, nullptr,
     TlsFault::WrongHost},
    {"another host's, by name", &TlsTestCertificates::otherHost, "localhost", true, nullptr,
     TlsFault::WrongHost},
    {"expired", &TlsTestCertificates::expired, "127.0.0.1", true, nullptr, TlsFault::Expired},
    {"self-signed", &TlsTestCertificates::selfSigned, "127.0.0.1", true, nullptr,
     TlsFault::NotTrusted},
    {"test CA not trusted", &TlsTestCertificates::good, "127.0.0.1", false, nullptr,
     TlsFault::NotTrusted},
    {"CA file missing", &TlsTestCertificates::good, "127.0.0.1", false, "/nonexistent/ca.pem",
     TlsFault::CaFileUnreadable},
};

TEST(TlsChannelTest, TheCertificateIsCheckedAndNothingGoesOutAfterARefusal) {
    for (const HandshakeCase& c : kHandshakeCases) {
        SCOPED_TRACE(c.name);
        const auto* cert = &(TlsTestCertificates::Get().*c.cert);
        ScriptedTlsServer server(EchoScript(), cert->certFile, cert->keyFile);
        ASSERT_TRUE(server.Listening());
        PolledClient client(c.host, server.Port());
        // An explicit caFile wins; otherwise the test CA is used when withCa is set, else an empty
        // path.
        const std::string caFile = c.caFile ? c.caFile : c.withCa ? Ca() : "";
        TlsChannel channel(client.channel, c.host, caFile);

        const bool secured = channel.Handshake(nullptr, TlsTiming());
        EXPECT_EQ(channel.Fault(), c.fault) << channel.FaultDetail();
        EXPECT_EQ(secured, c.fault == TlsFault::None);
        const std::string user = "user alice\r\n";
        // The send is tried whatever the outcome: after a refusal it must return -1 and put
        // nothing on the wire.
        const int sent = channel.Send(user.data(), static_cast<int>(user.size()));
        if (secured) {
            EXPECT_EQ(sent, static_cast<int>(user.size()));
            EXPECT_EQ(test::ReadLine(channel, TlsTiming()), "+OK secured\r\n");
            EXPECT_EQ(server.Lines(), Strings{"user alice"});
            EXPECT_NE(channel.Summary().find("TLSv1."), std::string::npos);
            if (std::string(c.host) == "localhost") {
                EXPECT_EQ(server.ServerName(), "localhost");
            }
        } else {
            EXPECT_EQ(sent, -1);
            // A failed channel reports -1 from WaitReadable instead of waiting.
            EXPECT_EQ(channel.WaitReadable(1), -1);
            EXPECT_FALSE(TlsFaultText(c.fault).empty());
        }
        // After the server stops, its recorded raw bytes must hold no "user" in either outcome:
        // sent encrypted, or never sent at all.
        server.Stop();
        // Never the user's name in clear, whether TLS came up or not.
        EXPECT_EQ(server.Wire().find("user"), std::string::npos);
        if (!secured) {
            EXPECT_TRUE(server.Lines().empty());
        }
    }
}

// Three ways a handshake can end without success: the server drops it, the server never answers
// within the slice budget, or the stop flag is already set.
TEST(TlsChannelTest, AServerThatDropsOrSaysNothingInTheHandshakeIsAFailureNotAHang) {
    {
        ScriptedTlsServer server({T::DropInHandshake()}, Good().certFile, Good().keyFile);
        PolledClient client("127.0.0.1", server.Port());
        TlsChannel channel(client.channel, "127.0.0.1", Ca());
        EXPECT_FALSE(channel.Handshake(nullptr, TlsTiming()));
        EXPECT_EQ(channel.Fault(), TlsFault::HandshakeFailed);
    }
    {
        // Takes the hello and never answers: the budget of 20 slices of 10 ms ends it.
        ScriptedTlsServer server({T::ExpectLine("never")}, Good().certFile, Good().keyFile);
        PolledClient client("127.0.0.1", server.Port());
        TlsChannel channel(client.channel, "127.0.0.1", Ca());
        Timing shortBudget = TlsTiming();
        shortBudget.pollSlices = 20;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(channel.Handshake(nullptr, shortBudget));
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::DeadlineMs(5000));
        EXPECT_EQ(channel.Fault(), TlsFault::HandshakeFailed);
        // Running out of slices is a handshake fault, not a stop.
        EXPECT_FALSE(channel.Stopped());
    }
    {
        ScriptedTlsServer server({T::ExpectLine("never")}, Good().certFile, Good().keyFile);
        PolledClient client("127.0.0.1", server.Port());
        TlsChannel channel(client.channel, "127.0.0.1", Ca());
        // Set before the call, so Handshake gives up at once and marks the channel stopped.
        const std::atomic<int> stop{1};
        EXPECT_FALSE(channel.Handshake(&stop, TlsTiming()));
        EXPECT_TRUE(channel.Stopped());
    }
}

TEST(TlsChannelTest, ALongReplyInManyRecordsIsReadWholeWithoutWaitingOutSlices) {
    // 40000 bytes exceed the 16 KiB plaintext limit of one TLS record, so the reply spans several
    // records.
    const std::string big(40000, 'x');
    ScriptedTlsServer server({T::StartTls(), T::Send(big + "\r\n+OK next\r\n")}, Good().certFile,
                             Good().keyFile);
    PolledClient client("127.0.0.1", server.Port());
    TlsChannel channel(client.channel, "127.0.0.1", Ca());
    ASSERT_TRUE(channel.Handshake(nullptr, TlsTiming()));
    // A slice far longer than the test's deadline: data already inside TLS must not wait for
    // the socket to become readable again.
    Timing slow = TlsTiming();
    slow.pollSliceMs = 4 * test::Deadline(5000);
    // 40012 bytes in all (40000 + 2 + 10), so reads of at most 1023 bytes take at least 40 rounds
    // of WaitReadable and Receive.
    const std::string expected = big + "\r\n+OK next\r\n";
    std::string text;
    char chunk[1023];
    const auto start = std::chrono::steady_clock::now();
    while (text.size() < expected.size() && channel.WaitReadable(slow.pollSliceMs) == 1) {
        const int got = channel.Receive(chunk, sizeof chunk);
        if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(text, expected);
    // A single wait that ran out its slice would take longer than this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::DeadlineMs(5000));
}

// --- the upgrade after the greeting

struct UpgradeCase {
    // protocol supplies the commands and replies of one STARTTLS dialect, and lines are the
    // commands the server must have received, in order.
    const char* name;
    const StartTlsProtocol* protocol;
    T::Script script;
    TlsFault fault;
    Strings lines;
};

std::vector<UpgradeCase> UpgradeCases() {
    // A POP3 capability reply that lists STLS on a line of its own and ends with the "." line.
    const std::string capa = "+OK Capability list follows\r\nUSER\r\nSTLS\r\nUIDL\r\n.\r\n";
    // The cases cover an offer taken up, offers split across sends or with bare LF line ends, STLS
    // missing or refused, clear text or a dropped connection after the go-ahead, and NNTP's
    // STARTTLS.
    return {
        {"POP3 STLS",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"), T::Send(capa), T::ExpectLine("stls"),
          T::Send("+OK Begin TLS negotiation\r\n"), T::StartTls(), T::ExpectLine("user")},
         TlsFault::None,
         {"capa", "stls", "user alice"}},
        {"POP3 CAPA in pieces, lower case, bare line ends",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"), T::Send("+OK\nuser\nst"),
          T::Send("ls\n.\n"), T::ExpectLine("stls"), T::Send("+OK\r\n"), T::StartTls(),
          T::ExpectLine("user")},
         TlsFault::None,
         {"capa", "stls", "user alice"}},
        {"POP3 STLS not in CAPA",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"),
          T::Send("+OK\r\nUSER\r\nSTLSX\r\nSASL PLAIN STLS\r\n.\r\nSTLS\r\n")},
         TlsFault::NotOffered,
         {"capa"}},
        {"POP3 without CAPA",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"), T::Send("-ERR unknown command\r\n")},
         TlsFault::NotOffered,
         {"capa"}},
        {"POP3 STLS refused",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"), T::Send(capa), T::ExpectLine("stls"),
          T::Send("-ERR TLS not available now\r\n")},
         TlsFault::NotOffered,
         {"capa", "stls"}},
        {"POP3 clear text after the go-ahead",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"), T::Send(capa), T::ExpectLine("stls"),
          T::Send("+OK Begin\r\n+OK 5 messages\r\n")},
         TlsFault::HandshakeFailed,
         {"capa", "stls"}},
        {"POP3 go-ahead, then the server drops in the handshake",
         &kPop3StartTls,
         {T::Send("+OK ready\r\n"), T::ExpectLine("capa"), T::Send(capa), T::ExpectLine("stls"),
          T::Send("+OK\r\n"), T::DropInHandshake()},
         TlsFault::HandshakeFailed,
         {"capa", "stls"}},
        {"NNTP STARTTLS",
         &kNntpStartTls,
         {T::Send("200 ready\r\n"), T::ExpectLine("capabilities"),
          T::Send("101 Capability list:\r\nVERSION 2\r\nREADER\r\nSTARTTLS\r\n.\r\n"),
          T::ExpectLine("starttls"), T::Send("382 Continue with TLS negotiation\r\n"),
          T::StartTls(), T::ExpectLine("user")},
         TlsFault::None,
         {"capabilities", "starttls", "user alice"}},
        {"NNTP STARTTLS refused",
         &kNntpStartTls,
         {T::Send("200 ready\r\n"), T::ExpectLine("capabilities"),
          T::Send("101 Capability list:\r\nVERSION 2\r\nSTARTTLS\r\n.\r\n"),
          T::ExpectLine("starttls"), T::Send("580 Can not initiate TLS negotiation\r\n")},
         TlsFault::NotOffered,
         {"capabilities", "starttls"}},
    };
}

TEST(StartTlsTest, TheUpgradeHappensOnlyWhenOfferedAndNothingFollowsInClear) {
    for (const UpgradeCase& c : UpgradeCases()) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer server(c.script, Good().certFile, Good().keyFile);
        PolledClient client("127.0.0.1", server.Port());
        TlsChannel channel(client.channel, "127.0.0.1", Ca());
        // StartTls starts after the greeting, so the greeting line is read through the still-clear
        // channel first.
        ASSERT_FALSE(test::ReadLine(channel, TlsTiming()).empty());
        NullSink log;

        const bool secured = StartTls(channel, *c.protocol, log, nullptr, TlsTiming());
        EXPECT_EQ(channel.Fault(), c.fault) << channel.FaultDetail();
        EXPECT_EQ(secured, c.fault == TlsFault::None);
        const std::string user = "user alice\r\n";
        // A send counts bytes out only when the upgrade succeeded; after a failed upgrade it must
        // not return a positive count.
        EXPECT_EQ(channel.Send(user.data(), static_cast<int>(user.size())) > 0, secured);
        // Waits for the expected number of lines before stopping the server, so the exact
        // comparison below also proves that no extra line arrived.
        EXPECT_TRUE(server.WaitForLines(c.lines.size(), 5000));
        server.Stop();
        EXPECT_EQ(server.Lines(), c.lines);
        EXPECT_EQ(server.Wire().find("user"), std::string::npos);
        EXPECT_EQ(log.texts.front(), c.protocol->capabilityCommand);
    }
}

// A check stopped while it waits for the capability list ends as stopped, which tells its
// window to show no box for it.
TEST(StartTlsTest, AStopDuringTheUpgradeIsAStopNotAFault) {
    // The server greets and takes the capability command but never sends the list, so only the
    // stop flag can end the wait.
    ScriptedTlsServer server({T::Send("+OK ready\r\n"), T::ExpectLine("capa")}, Good().certFile,
                             Good().keyFile);
    PolledClient client("127.0.0.1", server.Port());
    TlsChannel channel(client.channel, "127.0.0.1", Ca());
    ASSERT_FALSE(test::ReadLine(channel, TlsTiming()).empty());
    NullSink log;
    const std::atomic<int> stop{1};
    EXPECT_FALSE(StartTls(channel, kPop3StartTls, log, &stop, TlsTiming()));
    EXPECT_TRUE(channel.Stopped());
    // A stop also records HandshakeFailed; Stopped is what tells it apart from a real fault.
    EXPECT_EQ(channel.Fault(), TlsFault::HandshakeFailed);
}

// ScanListing classifies bytes received so far against the status "+OK". Offers checks whether
// STLS appears as the first word of a line inside the list.
TEST(StartTlsTest, TheCapabilityListIsReadAsLines) {
    using starttls::Listing;
    struct Case {
        const char* bytes;
        Listing state;
        bool offers;
    };
    const Case cases[] = {
        {"", Listing::Incomplete, false},
        {"+OK", Listing::Incomplete, false},
        {"+OK\r\nSTLS\r\n", Listing::Incomplete, true},
        {"+OK\r\nSTLS\r\n.\r\n", Listing::Complete, true},
        {"+OK\r\nstls\r\n.\r\n", Listing::Complete, true},
        {"+OK\r\nSTLS extra words\r\n.\r\n", Listing::Complete, true},
        {"+OK\r\n.STLS\r\n..\r\n.\r\n", Listing::Complete, false},
        {"+OK STLS\r\n.\r\n", Listing::Complete, false},
        {"+OK\r\nSTLSX\r\n.\r\n", Listing::Complete, false},
        {"+OK\r\n.\r\nSTLS\r\n", Listing::Complete, false},
        {"-ERR\r\n", Listing::Refused, false},
        {"+OK\n\n.\n", Listing::Complete, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(starttls::ScanListing(c.bytes, "+OK"), c.state);
        EXPECT_EQ(starttls::Offers(c.bytes, "STLS"), c.offers);
    }
}

}  // namespace
}  // namespace kestrel
