// Every dialogue that sends a secret, run over a real socket with tracing on and the event log
// taken the program's own way (posted to a frame, written by the log writer): afterwards no
// file under the program's directory and settings holds a password, in clear or as the
// base64 of a log-in answer, while both logs show the masked lines.
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mail/CAuthenticationWnd.h"
#include "mail/CImapCheckWnd.h"
#include "mail/CPasswdChangeWnd.h"
#include "mail/CPopCheckWnd.h"
#include "mail/ImapVerification.h"
#include "net/EventLog.h"
#include "net/Secret.h"
#include "net/TraceLog.h"
#include "platform/MessageEvent.h"
#include "platform/ProgramDir.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/fakes/ScriptedLineServer.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/Deadline.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::ScriptedLineServer;
using test::SpinUntil;
using S = ScriptedLineServer;

// Each password is a byte string unlikely to turn up by chance in any file, so finding it means it
// was written.
const std::string kPassword = "Kq7-zX!pw";
const std::string kNewPassword = "Nw8-yY!pw";
// CP932 bytes: no quoted string carries them, so the IMAP log-in goes by AUTHENTICATE PLAIN.
const std::string kEightBitPassword = "p\x83\x41Kq7zX";

// Builds the AUTHENTICATE PLAIN answer line: an empty first field, then NUL, user, NUL, password,
// all base64-encoded as the server expects it.
std::string PlainAnswer(const std::string& user, const std::string& password) {
    QByteArray plain;
    plain.append('\0').append(user.data(), static_cast<qsizetype>(user.size()));
    plain.append('\0').append(password.data(), static_cast<qsizetype>(password.size()));
    return plain.toBase64().toStdString();
}

// The main frame as far as logging goes: writes the posted event-log lines, takes the counts.
class LoggingFrame final : public QObject {
public:
    int counts = 0;

protected:
    // Every message goes to HandleWriteLog, which writes posted event-log lines. Counting
    // WM_UNREAD_MAIL lets a test wait for a check's result.
    void customEvent(QEvent* e) override {
        MessageEvent* m = asMessage(e);
        if (!m) return;
        if (m->message() == WM_UNREAD_MAIL) ++counts;
        HandleWriteLog(*m);
    }
};

// A missing file reads as an empty string, so the searches below find nothing in it.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One dialogue that sends a secret: the server's script, how to drive the client to its end, and
// what the logs must lack and must show.
struct SecretDialogue {
    const char* name;
    S::Script script;
    std::function<void(int port, const WorkerContext& context, LoggingFrame& frame)> run;
    std::vector<std::string> secrets;  // bytes no file may hold
    std::vector<std::string> shown;    // the masked lines both logs must hold
};

// A check window's first check, to its end; readNew: it reads the new mail's headers too.
template <class Window>
void RunOneCheck(int port, const WorkerContext& context, LoggingFrame& frame,
                 const std::string& password, bool readNew = false) {
    // Built with an empty callback, no parent and fast timing so the check runs at once.
    auto wnd =
        std::make_unique<Window>(context, std::function<bool()>{}, nullptr, test::FastTiming());
    // With readNew set, the check also fetches the new mail's headers, which the header-reading
    // dialogues need.
    wnd->ReadNewMail(readNew);
    ASSERT_TRUE(wnd->Start("127.0.0.1", port, "alice", password, 1));
    // The unread count reaching the frame marks the check's result; waiting for Busy to clear then
    // lets the worker finish before the window is destroyed.
    ASSERT_TRUE(SpinUntil([&] { return frame.counts == 1; }));
    ASSERT_TRUE(SpinUntil([&] { return !wnd->Busy(); }));
}

const char kPopGreeting[] = "+OK POP3 ready\r\n";
const char kImapGreeting[] = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
const char kPoppassdGreeting[] = "200 poppassd hello, who are you?\r\n";

std::vector<SecretDialogue> Dialogues() {
    // The LAST road: 2 messages with 1 read, so one WM_UNREAD_MAIL is posted.
    const S::Script popCheck = {S::Send(kPopGreeting),
                                S::ExpectLine("user alice"),
                                S::Send("+OK\r\n"),
                                S::ExpectLine("pass " + kPassword),
                                S::Send("+OK alice has 2 messages (99 octets)\r\n"),
                                S::ExpectLine("last"),
                                S::Send("+OK 1\r\n"),
                                S::ExpectLine("quit"),
                                S::Send("+OK bye\r\n"),
                                S::Close()};
    // Only log-in and logout, as a log-in check does.
    const S::Script popVerify = {S::Send(kPopGreeting),      S::ExpectLine("user alice"),
                                 S::Send("+OK\r\n"),         S::ExpectLine("pass " + kPassword),
                                 S::Send("+OK welcome\r\n"), S::ExpectLine("quit"),
                                 S::Send("+OK bye\r\n"),     S::Close()};
    const S::Script imapLogin = {S::Send(kImapGreeting),
                                 S::ExpectLine("k1 LOGIN \"alice\" \"" + kPassword + "\""),
                                 S::Send("k1 OK [CAPABILITY IMAP4rev1] Logged in\r\n"),
                                 S::ExpectLine("k2 STATUS INBOX (UNSEEN)"),
                                 S::Send("* STATUS INBOX (UNSEEN 3)\r\nk2 OK\r\n"),
                                 S::ExpectLine("k3 LOGOUT"),
                                 S::Send("* BYE\r\nk3 OK\r\n"),
                                 S::Close()};
    // The "+ " continuation asks for the base64 answer; that whole line is a secret, so it is
    // logged fully masked.
    const S::Script imapPlain = {S::Send(kImapGreeting),
                                 S::ExpectLine("k1 AUTHENTICATE PLAIN"),
                                 S::Send("+ \r\n"),
                                 S::ExpectLine(PlainAnswer("alice", kEightBitPassword)),
                                 S::Send("k1 OK [CAPABILITY IMAP4rev1] in\r\n"),
                                 S::ExpectLine("k2 STATUS INBOX (UNSEEN)"),
                                 S::Send("* STATUS INBOX (UNSEEN 1)\r\nk2 OK\r\n"),
                                 S::ExpectLine("k3 LOGOUT"),
                                 S::Send("k3 OK\r\n"),
                                 S::Close()};
    const S::Script imapVerify = {S::Send(kImapGreeting),
                                  S::ExpectLine("k1 LOGIN \"alice\" \"" + kPassword + "\""),
                                  S::Send("k1 OK [CAPABILITY IMAP4rev1] Logged in\r\n"),
                                  S::ExpectLine("k2 LOGOUT"),
                                  S::Send("* BYE\r\nk2 OK\r\n"),
                                  S::Close()};
    // poppassd sends two secrets, the old password and then the new one, each of which must be
    // masked.
    const S::Script poppassd = {S::Send(kPoppassdGreeting),
                                S::ExpectLine("user alice"),
                                S::Send("200 Your password please.\r\n"),
                                S::ExpectLine("pass " + kPassword),
                                S::Send("200 Your new password please.\r\n"),
                                S::ExpectLine("newpass " + kNewPassword),
                                S::Send("200 Password changed, thank-you.\r\n"),
                                S::ExpectLine("quit"),
                                S::Send("200 Bye.\r\n"),
                                S::Close()};
    // Who wrote about what is no password, but it stays out of both files all the same.
    const std::string header = std::string("From: Taro Yamada <taro@example.jp>\r\n") +
                               "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIJE43b0w+GyhC?=\r\n\r\n";
    // Besides the password, the sender's address and name, part of the encoded subject and the
    // subject's CP932 bytes must reach no file.
    const std::vector<std::string> headerSecrets = {kPassword, "taro@example.jp", "Taro Yamada",
                                                    "GyRCJUYlOSVI", utf8ToCp932("テストの件名")};
    // After log-in the check opens INBOX read-only, finds UID 9 unseen and fetches its headers as
    // a literal whose size is the header's length.
    const S::Script imapHeaders = {
        S::Send(kImapGreeting),
        S::ExpectLine("k1 LOGIN \"alice\" \"" + kPassword + "\""),
        S::Send("k1 OK [CAPABILITY IMAP4rev1] Logged in\r\n"),
        S::ExpectLine("k2 STATUS INBOX (UNSEEN)"),
        S::Send("* STATUS INBOX (UNSEEN 1)\r\nk2 OK\r\n"),
        S::ExpectLine("k3 EXAMINE INBOX"),
        S::Send("* OK [UIDVALIDITY 1] ok\r\nk3 OK\r\n"),
        S::ExpectLine("k4 UID SEARCH UNSEEN"),
        S::Send("* SEARCH 9\r\nk4 OK\r\n"),
        S::ExpectLine("k5 UID FETCH 9 (UID BODY.PEEK"),
        S::Send("* 1 FETCH (UID 9 BODY[HEADER.FIELDS (FROM SUBJECT DATE)] {" +
                std::to_string(header.size()) + "}\r\n" + header + ")\r\nk5 OK\r\n"),
        S::ExpectLine("k6 LOGOUT"),
        S::Send("* BYE\r\nk6 OK\r\n"),
        S::Close()};
    // The POP3 header road: a refused LAST leads to UIDL, then a TOP for the one new message.
    const S::Script popHeaders = {S::Send(kPopGreeting),
                                  S::ExpectLine("user alice"),
                                  S::Send("+OK\r\n"),
                                  S::ExpectLine("pass " + kPassword),
                                  S::Send("+OK Logged in.\r\n"),
                                  S::ExpectLine("stat"),
                                  S::Send("+OK 1 99\r\n"),
                                  S::ExpectLine("last"),
                                  S::Send("-ERR no LAST\r\n"),
                                  S::ExpectLine("uidl"),
                                  S::Send("+OK\r\n1 trace-test-uidl\r\n.\r\n"),
                                  S::ExpectLine("top 1 0"),
                                  S::Send("+OK\r\n" + header + ".\r\n"),
                                  S::ExpectLine("quit"),
                                  S::Send("+OK bye\r\n"),
                                  S::Close()};
    const std::string plainAnswer = PlainAnswer("alice", kEightBitPassword);
    return {
        {"IMAP check reading new mail",
         imapHeaders,
         [](int port, const WorkerContext& context, LoggingFrame& frame) {
             // The shown line is the FETCH command itself, logged while the headers it brings back
             // are not.
             RunOneCheck<CImapCheckWnd>(port, context, frame, kPassword, true);
         },
         headerSecrets,
         {"k5 UID FETCH 9 (UID BODY.PEEK"}},
        {"POP3 check reading new mail",
         popHeaders,
         [](int port, const WorkerContext& context, LoggingFrame& frame) {
             RunOneCheck<CPopCheckWnd>(port, context, frame, kPassword, true);
         },
         headerSecrets,
         {"top 1 0"}},
        {"POP3 check",
         popCheck,
         [](int port, const WorkerContext& context, LoggingFrame& frame) {
             // The PASS line is logged with its argument replaced by asterisks.
             RunOneCheck<CPopCheckWnd>(port, context, frame, kPassword);
         },
         {kPassword},
         {"pass ********\r\n"}},
        {"POP3 log-in check",
         popVerify,
         [](int port, const WorkerContext& context, LoggingFrame&) {
             // A log-in check posts no unread count, so it is run directly instead of through
             // RunOneCheck.
             CAuthenticationWnd wnd(context, nullptr, test::FastTiming());
             EXPECT_TRUE(wnd.Verify("127.0.0.1", port, "alice", kPassword));
         },
         {kPassword},
         {"pass ********\r\n"}},
        {"IMAP check, LOGIN",
         imapLogin,
         [](int port, const WorkerContext& context, LoggingFrame& frame) {
             RunOneCheck<CImapCheckWnd>(port, context, frame, kPassword);
         },
         {kPassword},
         {"k1 LOGIN \"alice\" ********\r\n"}},
        {"IMAP check, AUTHENTICATE PLAIN",
         imapPlain,
         [](int port, const WorkerContext& context, LoggingFrame& frame) {
             // An eight-bit password forces AUTHENTICATE PLAIN, so both the raw bytes and its
             // base64 answer are searched for.
             RunOneCheck<CImapCheckWnd>(port, context, frame, kEightBitPassword);
         },
         {kEightBitPassword, plainAnswer},
         {"********\r\n"}},
        {"IMAP log-in check",
         imapVerify,
         [](int port, const WorkerContext& context, LoggingFrame&) {
             // Called directly with default TLS settings; it returns whether the log-in succeeded.
             EXPECT_TRUE(VerifyImapAccount(context, test::FastTiming(), TlsSettings{}, "127.0.0.1",
                                           port, "alice", kPassword));
         },
         {kPassword},
         {"k1 LOGIN \"alice\" ********\r\n"}},
        {"poppassd password change",
         poppassd,
         [](int port, const WorkerContext& context, LoggingFrame&) {
             CPasswdChangeWnd wnd(context, nullptr, test::FastTiming());
             // Both the current and the new password go out, and both must stay out of every file.
             EXPECT_TRUE(wnd.ExecChange("127.0.0.1", port, "alice", kPassword, kNewPassword));
         },
         {kPassword, kNewPassword},
         {"pass ********\r\n", "newpass ********\r\n"}},
    };
}

class SecretTraceTest : public ::testing::Test {
protected:
    // Tracing is on for the whole test, so the socket trace is written, and switched off
    // afterwards so later tests do not run with it.
    void SetUp() override { SetTraceEnabled(true); }
    void TearDown() override { SetTraceEnabled(false); }
};

TEST_F(SecretTraceTest, NoFileTheProgramWritesHoldsAPassword) {
    for (const SecretDialogue& d : Dialogues()) {
        // Pending writes are flushed before the logs are removed, so each dialogue starts from
        // empty files.
        ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
        std::remove(EventLogPath().c_str());
        std::remove(SocketLogPath().c_str());
        {
            // Frame, sink, message boxes and server live only in this block, so everything posted
            // is handled before they go and the logs are flushed after.
            LoggingFrame frame;
            PostingLogSink log(&frame);
            test::RecordingMessageBoxes boxes;
            ScriptedLineServer server(d.script);
            d.run(server.Port(), WorkerContext{&frame, &log, &boxes}, frame);
            ASSERT_TRUE(server.WaitForFinished(1, test::Deadline(5000))) << d.name;
            // With no mismatches the server received each expected line, cleartext password
            // included, so the masking happened only in the logs.
            EXPECT_EQ(server.Mismatches(), 0u) << d.name;  // the secrets did go out
            EXPECT_TRUE(boxes.boxes.empty()) << d.name;
            // No posted log line may still be waiting when the frame is destroyed, or it would not
            // be written.
            ASSERT_TRUE(SpinUntil([&] { return log.Posted() == 0; })) << d.name;
        }
        // The log writer writes on its own, so flushing is needed before the files are read.
        ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000))) << d.name;

        // Tracing was on and saw the secret lines go, masked.
        const std::string socketLog = ReadFile(SocketLogPath());
        const std::string eventLog = ReadFile(EventLogPath());
        for (const std::string& shown : d.shown) {
            EXPECT_NE(socketLog.find(shown), std::string::npos) << d.name << ": " << shown;
            EXPECT_NE(eventLog.find(shown), std::string::npos) << d.name << ": " << shown;
        }

        int files = 0;
        // Every regular file under the program's directory is searched, not just the two logs, so
        // a secret written anywhere is caught.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ProgramDir())) {
            if (!entry.is_regular_file()) continue;
            ++files;
            const std::string bytes = ReadFile(entry.path());
            for (const std::string& secret : d.secrets) {
                EXPECT_EQ(bytes.find(secret), std::string::npos)
                    << d.name << ": " << entry.path() << " holds a secret";
            }
        }
        EXPECT_GE(files, 2) << d.name;  // the two logs at least
    }
}

// What held a secret is left as zeros, not merely emptied: a string keeps its buffer after it
// is cleared, and a record's field outlives the check that used it.
TEST(Wipe, LeavesZerosWhereTheSecretWas) {
    // The pointer is taken before Wipe so the old buffer's bytes can be read afterwards.
    std::string text(64, 'k');  // longer than a string holds in place
    const char* bytes = text.data();
    Wipe(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(std::string(bytes, 64), std::string(64, '\0'));

    // Seven characters plus the terminating NUL fill all 8 bytes, each of which must end up zero.
    char field[8] = "Kq7-zX!";
    Wipe(field);
    EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, '\0'));
}

}  // namespace
}  // namespace kestrel
