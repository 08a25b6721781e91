// The headers of new mail read from the harness's dovecot over POP3 (TOP) and IMAP (UID FETCH
// with BODY.PEEK): Japanese texts as mailers write them come out decoded, newest first, and
// the mail is still unseen on the server afterwards.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/CImapCheckWnd.h"
#include "mail/CPopCheckWnd.h"
#include "mail/SeenMailStore.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/integration/support/HarnessEnv.h"
#include "tests/integration/support/HarnessMail.h"
#include "tests/integration/support/LineClient.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::SpinUntil;

// An ISO-2022-JP subject and a UTF-8 display name, B-encoded, as Japanese mailers send them.
const char kFirst[] =
    "From: =?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIJE43b0w+GyhC?=\r\n"
    "Date: Sun, 13 Dec 2026 09:00:00 +0900\r\n";
const char kSecond[] =
    "From: =?UTF-8?B?5L2Q6Jek6Iqx5a2Q?= <hanako@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCMnE1RCROJCpDTiRpJDsbKEI=?=\r\n"
    "Date: Sun, 13 Dec 2026 09:05:00 +0900\r\n";

class NewMailAgainstDovecot : public ::testing::Test {
protected:
    void SetUp() override {
        host = test::harnessEnv("KESTREL_IT_POP3_HOST");
        popPort = test::harnessPort("KESTREL_IT_POP3_PORT");
        imapPort = test::harnessPort("KESTREL_IT_IMAP_PORT");
        user = test::harnessEnv("KESTREL_IT_POP3_COUNTED_USER");
        password = test::harnessEnv("KESTREL_IT_POP3_COUNTED_PASS");
        maildir = test::harnessEnv("KESTREL_IT_POP3_COUNTED_MAILDIR");
        ASSERT_FALSE(HasFailure()) << "the real-server harness is not running";
        ASSERT_TRUE(test::emptyMaildir(maildir));
    }
    void TearDown() override { test::emptyMaildir(maildir); }

    // What a session of its own finds unseen in INBOX (examined: read-only), by SEARCH UNSEEN;
    // nothing when the session failed. It also makes dovecot take in what was delivered.
    std::optional<std::string> UnseenOnServer() {
        test::LineClient imap;
        if (!imap.connect(imapPort) || !imap.readLine()) return std::nullopt;
        std::optional<std::string> unseen;
        const auto run = [&](const std::string& tag, const std::string& command) {
            if (!imap.sendLine(tag + " " + command)) return false;
            while (const auto line = imap.readLine()) {
                if (line->rfind("* SEARCH", 0) == 0) unseen = *line;
                if (line->rfind(tag + " ", 0) == 0) return line->rfind(tag + " OK", 0) == 0;
            }
            return false;
        };
        if (!run("a", "LOGIN \"" + user + "\" \"" + password + "\"") ||
            !run("b", "EXAMINE INBOX") || !run("c", "SEARCH UNSEEN")) {
            return std::nullopt;
        }
        run("d", "LOGOUT");
        return unseen;
    }

    static void ExpectBothMails(const NewMailList& list) {
        ASSERT_EQ(list.newest.size(), 2u);
        EXPECT_EQ(list.more, 0u);
        EXPECT_EQ(list.newest[0].sender.toStdString(), "佐藤花子");
        EXPECT_EQ(list.newest[0].subject.toStdString(), "会議のお知らせ");
        EXPECT_EQ(list.newest[1].sender.toStdString(), "山田太郎");
        EXPECT_EQ(list.newest[1].subject.toStdString(), "テストの件名");
        EXPECT_TRUE(list.newest[1].date.isValid());
        EXPECT_LT(list.newest[1].date, list.newest[0].date);
    }

    static Timing CheckTiming() {
        Timing t = test::FastTiming();
        t.pollSliceMs = ProgramTiming().pollSliceMs;
        t.minuteMs = 3600000;
        return t;
    }
    Timing timing = CheckTiming();
    std::string host;
    int popPort = 0;
    int imapPort = 0;
    std::string user;
    std::string password;
    std::string maildir;
    test::RecordingLogSink log;
    test::RecordingMessageBoxes boxes;
};

TEST_F(NewMailAgainstDovecot, BothProtocolsNameTheNewMailAndLeaveItUnseen) {
    ASSERT_TRUE(test::deliverMessage(maildir, kFirst));
    // Taken in before the second arrives, so the second is the newer by UID as well.
    ASSERT_EQ(UnseenOnServer(), "* SEARCH 1");
    ASSERT_TRUE(test::deliverMessage(maildir, kSecond));
    const std::optional<std::string> before = UnseenOnServer();
    ASSERT_TRUE(before);

    {
        test::UnreadReceiver frame;
        CPopCheckWnd wnd(WorkerContext{&frame, &log, &boxes}, {}, nullptr, timing,
                         std::make_shared<SeenMailStore>(""));
        ASSERT_TRUE(wnd.Start(host, popPort, user, password, 1));
        ASSERT_TRUE(SpinUntil([&] { return !frame.counts.empty(); }, 20000));
        EXPECT_EQ(frame.counts, std::vector<std::uint32_t>{2});
        ASSERT_TRUE(frame.lists.at(0)) << "no list over POP3";
        ExpectBothMails(*frame.lists[0]);
        EXPECT_TRUE(log.has("top 2 0\r\n"));
    }
    EXPECT_EQ(UnseenOnServer(), before);

    {
        test::UnreadReceiver frame;
        CImapCheckWnd wnd(WorkerContext{&frame, &log, &boxes}, nullptr, nullptr, timing);
        ASSERT_TRUE(wnd.Start(host, imapPort, user, password, 1));
        ASSERT_TRUE(SpinUntil([&] { return !frame.counts.empty(); }, 20000));
        EXPECT_EQ(frame.counts.front(), 2u);
        ASSERT_TRUE(frame.lists.at(0)) << "no list over IMAP";
        ExpectBothMails(*frame.lists[0]);
    }
    EXPECT_EQ(UnseenOnServer(), before);
    EXPECT_TRUE(boxes.boxes.empty());
    for (const char* text : {"taro@example.jp", "hanako@example.jp", "GyRC"}) {
        EXPECT_FALSE(log.mentions(text)) << text;
    }
}

}  // namespace
}  // namespace kestrel
