/*
 * Runs the IMAP new-mail check window against a scripted line server and checks what reaches the
 * frame, the server and the log. Each script lists what one connection's server sends and the
 * lines it expects from the client. A vector of scripts serves successive connections, and a final
 * Stall keeps one connection open while the test tears down. Started builds a CImapCheckWnd wired
 * to the fixture's recorders and starts it. Tests then spin until the frame has enough counts,
 * destroy the window and flush posted events before asserting. The last two tests call the FETCH
 * parser and the UID notice mark directly, with no server.
 */
#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/CImapCheckWnd.h"
#include "mail/ImapNewMail.h"
#include "res/Cp932.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/fakes/ScriptedLineServer.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::RecordingLogSink;
using test::ScriptedLineServer;
using test::SpinUntil;
using Strings = std::vector<std::string>;
using S = ScriptedLineServer;
using Counts = std::vector<std::uint32_t>;
using Uids = std::vector<std::uint32_t>;

// Sessions greeted with kPlainGreeting end in LOGOUT after each check, while kWithIdle's IDLE
// capability is what the IDLE test relies on to keep its session open.
const char kPlainGreeting[] = "* OK [CAPABILITY IMAP4rev1] ready\r\n";
const char kWithIdle[] = "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n";
// The item list every UID FETCH must end with. BODY.PEEK asks for the header without making the
// server set \Seen, and only three fields are requested.
const char kFetchItems[] = " (UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE)])";

// As Japanese mailers write them: an ISO-2022-JP subject, a UTF-8 display name.
const std::string kTaro =
    "From: =?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIJE43b0w+GyhC?=\r\n"
    "Date: Sun, 13 Dec 2026 09:00:00 +0900\r\n\r\n";
// Has no Date field, which is why the third listed item's date is expected to be invalid.
const std::string kHanako =
    "From: =?UTF-8?B?5L2Q6Jek6Iqx5a2Q?= <hanako@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCMnE1RCROJCpDTiRpJDsbKEI=?=\r\n\r\n";
// Plain ASCII with no encoded words, so it checks that ordinary headers pass through unchanged.
const std::string kBob = "From: bob@example.com\r\nSubject: hello\r\n\r\n";

// The literal size is the header's byte count, so kBob gives "{41}". The sequence number is
// independent of the UID, which lets tests answer in an order other than the one asked.
std::string FetchAnswer(int seq, std::uint32_t uid, const std::string& header) {
    return "* " + std::to_string(seq) + " FETCH (UID " + std::to_string(uid) +
           " BODY[HEADER.FIELDS (FROM SUBJECT DATE)] {" + std::to_string(header.size()) + "}\r\n" +
           header + ")\r\n";
}

// Greeting, LOGIN, STATUS with the count, EXAMINE under the UIDVALIDITY given (k1 to k3).
S::Script Examined(int unseen, int validity) {
    // The EXISTS count and UIDNEXT 100 are fixed. UIDNEXT 100 is where the backlog test's later
    // "UID 100:*" search starts.
    return {S::Send(kPlainGreeting),
            S::ExpectLine("k1 LOGIN"),
            S::Send("k1 OK [CAPABILITY IMAP4rev1] Logged in\r\n"),
            S::ExpectLine("k2 STATUS INBOX (UNSEEN)"),
            S::Send("* STATUS INBOX (UNSEEN " + std::to_string(unseen) + ")\r\nk2 OK\r\n"),
            S::ExpectLine("k3 EXAMINE INBOX"),
            S::Send("* 30 EXISTS\r\n* OK [UIDVALIDITY " + std::to_string(validity) +
                    "] UIDs valid\r\n* OK [UIDNEXT 100] next\r\nk3 OK [READ-ONLY] done\r\n")};
}

// Takes the left script by value and appends the right one, so shared pieces such as Examined and
// kLogOut can be reused across dialogues.
S::Script operator+(S::Script a, const S::Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tagged k6 because it follows k4 SEARCH and k5 FETCH. Sessions that stop earlier log out under a
// lower tag, as in the none and backlog scripts.
const S::Script kLogOut = {S::ExpectLine("k6 LOGOUT"), S::Send("* BYE\r\nk6 OK\r\n")};

// Converts to UTF-8 so expectations can be written as UTF-8 string literals.
std::string Utf8(const QString& s) {
    return s.toStdString();
}

class ImapNewMailTest : public ::testing::Test {
protected:
    // The returned window's lifetime is the session's: destroying it ends the check, as the IDLE
    // test shows by the DONE it sends. Tests may change timing before calling this, because it is
    // read here.
    std::unique_ptr<CImapCheckWnd> Started(const ScriptedLineServer& server) {
        auto wnd = std::make_unique<CImapCheckWnd>(WorkerContext{&frame, &log, &boxes}, nullptr,
                                                   nullptr, timing);
        EXPECT_TRUE(wnd->Start("127.0.0.1", server.Port(), "alice", "s3cret", 1));
        return wnd;
    }

    // Held per fixture so each test can shorten minuteMs before Started copies it into the window.
    Timing timing = test::FastTiming();
    // Records one count per report, and an optional list beside it, both indexed in report order.
    test::UnreadReceiver frame;
    RecordingLogSink log;
    test::RecordingMessageBoxes boxes;
};

// The first check reads every unseen mail, newest first whatever order the server answers
// in, by PEEK; the next only what came after it; a new UIDVALIDITY starts over. A FETCH the
// server refuses leaves the count, told alone. No subject or sender reaches the log.
TEST_F(ImapNewMailTest, NewMailIsReadByPeekNewestFirstAndOnlyOnce) {
    // A short minute lets four checks run one after another within the 10000 ms spin below.
    timing.minuteMs = 30;
    // With no mark yet, the search is plain UNSEEN. It returns 3 9 5, and the client must fetch
    // 9,5,3, highest UID first. The server answers in sequence order 1, 3, 2 and slips in a
    // FLAGS-only FETCH, which carries no header and must be ignored.
    const S::Script first =
        Examined(3, 7) +
        S::Script{S::ExpectLine("k4 UID SEARCH UNSEEN"), S::Send("* SEARCH 3 9 5\r\nk4 OK\r\n"),
                  S::ExpectLine(std::string("k5 UID FETCH 9,5,3") + kFetchItems),
                  S::Send(FetchAnswer(1, 3, kHanako) + FetchAnswer(3, 9, kTaro) +
                          "* 2 FETCH (FLAGS (\\Seen))\r\n" + FetchAnswer(2, 5, kBob) +
                          "k5 OK Fetch completed\r\n")} +
        kLogOut;
    // "10:*" also gives the highest UID below 10: 9 is not new again.
    const S::Script second = Examined(4, 7) +
                             S::Script{S::ExpectLine("k4 UID SEARCH UID 10:* UNSEEN"),
                                       S::Send("* SEARCH 9 12\r\nk4 OK\r\n"),
                                       S::ExpectLine(std::string("k5 UID FETCH 12") + kFetchItems),
                                       S::Send(FetchAnswer(4, 12, kBob) + "k5 OK\r\n")} +
                             kLogOut;
    // UIDVALIDITY 8 differs from the 7 seen before, so the mark is dropped and the search is plain
    // UNSEEN again. The FETCH is refused with NO, so count 2 must still arrive without a list.
    const S::Script revalidated =
        Examined(2, 8) +
        S::Script{S::ExpectLine("k4 UID SEARCH UNSEEN"), S::Send("* SEARCH 1 2\r\nk4 OK\r\n"),
                  S::ExpectLine(std::string("k5 UID FETCH 2,1") + kFetchItems),
                  S::Send("k5 NO [SERVERBUG] cannot fetch\r\n")} +
        kLogOut;
    // Nothing unseen: nothing more is asked.
    const S::Script none = {S::Send(kPlainGreeting),
                            S::ExpectLine("k1 LOGIN"),
                            S::Send("k1 OK [CAPABILITY IMAP4rev1] Logged in\r\n"),
                            S::ExpectLine("k2 STATUS INBOX (UNSEEN)"),
                            S::Send("* STATUS INBOX (UNSEEN 0)\r\nk2 OK\r\n"),
                            S::ExpectLine("k3 LOGOUT"),
                            S::Send("k3 OK\r\n")};
    // Four checks, then a stalled fifth connection that the client may open before the window is
    // destroyed.
    ScriptedLineServer server(
        std::vector<S::Script>{first, second, revalidated, none, {S::Stall()}});
    auto wnd = Started(server);
    ASSERT_TRUE(SpinUntil([&] { return frame.counts.size() >= 4; }, 10000));
    // Destroying the window and then delivering queued events makes every report posted before
    // teardown reach frame before the assertions.
    wnd.reset();
    QCoreApplication::sendPostedEvents();
    // These are the four scripts' STATUS UNSEEN values, in connection order.
    EXPECT_EQ(frame.counts, (Counts{3, 4, 2, 0}));
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(server.Lines(c).back(), "k6 LOGOUT") << c;
    }
    // The zero-unseen session logs out right after STATUS, at k3.
    EXPECT_EQ(server.Lines(3).back(), "k3 LOGOUT");
    EXPECT_FALSE(frame.lists[3]);

    // The first list is in UID order 9, 5, 3, that is kTaro, kBob, kHanako, although the FETCH
    // answers came back as 3, 9, 5.
    ASSERT_TRUE(frame.lists[0]);
    const NewMailList& list = *frame.lists[0];
    ASSERT_EQ(list.newest.size(), 3u);
    EXPECT_EQ(list.more, 0u);
    EXPECT_EQ(Utf8(list.newest[0].sender), "山田太郎");
    EXPECT_EQ(Utf8(list.newest[0].subject), "テストの件名");
    // 09:00 at +0900 is 00:00 UTC the same day. Comparing epoch seconds makes the stored offset
    // irrelevant.
    EXPECT_EQ(list.newest[0].date.toSecsSinceEpoch(),
              QDateTime::fromString(QStringLiteral("2026-12-13T00:00:00Z"), Qt::ISODate)
                  .toSecsSinceEpoch());
    EXPECT_EQ(Utf8(list.newest[1].sender), "bob@example.com");
    EXPECT_EQ(Utf8(list.newest[1].subject), "hello");
    EXPECT_EQ(Utf8(list.newest[2].sender), "佐藤花子");
    EXPECT_EQ(Utf8(list.newest[2].subject), "会議のお知らせ");
    EXPECT_FALSE(list.newest[2].date.isValid());

    // The second search returned 9 and 12. UID 9 is not past the mark, so only 12 was fetched and
    // listed.
    ASSERT_TRUE(frame.lists[1]);
    ASSERT_EQ(frame.lists[1]->newest.size(), 1u);
    EXPECT_EQ(Utf8(frame.lists[1]->newest[0].subject), "hello");
    // The refused FETCH in the third session gives a count with no list.
    EXPECT_FALSE(frame.lists[2]);

    // The log shows the FETCH lines, never what they carry.
    EXPECT_TRUE(log.has("* 3 FETCH (...)\r\n"));
    // Tagged status lines are logged whole, including the server's NO text.
    EXPECT_TRUE(log.has("k5 NO [SERVERBUG] cannot fetch\r\n"));
    // Neither the address, the subject text, the raw encoded-word bytes nor even the field name
    // may appear in the log.
    for (const char* text : {"taro@example.jp", "hello", "GyRC", "Subject", "5bGx"}) {
        EXPECT_FALSE(log.mentions(text)) << text;
    }
    // The decoded subject is also checked in CP932, the encoding the log is written in.
    EXPECT_FALSE(log.mentions(utf8ToCp932("テストの件名")));
}

// However many are new, one FETCH asks for the newest twenty; the rest are counted.
TEST_F(ImapNewMailTest, TwentyFiveNewMailsGiveTwentyItemsAndFiveMore) {
    // The SEARCH answer lists UIDs 1 to 25 in ascending order.
    std::string search = "* SEARCH";
    for (int uid = 1; uid <= 25; ++uid) search += " " + std::to_string(uid);
    std::string set;
    std::string answers;
    // The expected FETCH set is 25 down to 6, the twenty highest UIDs. Each answer uses the UID as
    // its sequence number.
    for (int uid = 25; uid >= 6; --uid) {
        set += (set.empty() ? "" : ",") + std::to_string(uid);
        answers += FetchAnswer(uid, static_cast<std::uint32_t>(uid),
                               "Subject: mail " + std::to_string(uid) + "\r\n\r\n");
    }
    ScriptedLineServer server(Examined(25, 1) +
                              S::Script{S::ExpectLine("k4 UID SEARCH UNSEEN"),
                                        S::Send(search + "\r\nk4 OK\r\n"),
                                        S::ExpectLine("k5 UID FETCH " + set + kFetchItems),
                                        S::Send(answers + "k5 OK\r\n")} +
                              kLogOut);
    auto wnd = Started(server);
    ASSERT_TRUE(SpinUntil([&] { return frame.counts.size() == 1; }));
    ASSERT_TRUE(frame.lists[0]);
    ASSERT_EQ(frame.lists[0]->newest.size(), 20u);
    // 25 found minus the 20 fetched leaves 5 counted only.
    EXPECT_EQ(frame.lists[0]->more, 5u);
    EXPECT_EQ(Utf8(frame.lists[0]->newest.front().subject), "mail 25");
    EXPECT_EQ(Utf8(frame.lists[0]->newest.back().subject), "mail 6");
    // Zero mismatches means every client line matched the script, including the exact FETCH set.
    EXPECT_EQ(server.Mismatches(), 0u);
}

// A mailbox with more unseen mail than one SEARCH answer may list is told by count, and only
// mail that comes after it (past UIDNEXT) is read by name.
TEST_F(ImapNewMailTest, AHugeUnseenBacklogIsCountedAndOnlyLaterMailNamed) {
    timing.minuteMs = 30;
    // With 6000 unseen, the client reports the count and logs out at k4 without searching, so no
    // list follows.
    const S::Script first =
        Examined(6000, 4) + S::Script{S::ExpectLine("k4 LOGOUT"), S::Send("k4 OK\r\n")};
    // The later search starts at UID 100, the UIDNEXT the first session saw, so only mail that
    // arrived after it is named.
    S::Script later = Examined(6001, 4) +
                      S::Script{S::ExpectLine("k4 UID SEARCH UID 100:* UNSEEN"),
                                S::Send("* SEARCH 100\r\nk4 OK\r\n"),
                                S::ExpectLine(std::string("k5 UID FETCH 100") + kFetchItems),
                                S::Send(FetchAnswer(6001, 100, kBob) + "k5 OK\r\n")} +
                      kLogOut;
    ScriptedLineServer server(std::vector<S::Script>{first, later, {S::Stall()}});
    auto wnd = Started(server);
    ASSERT_TRUE(SpinUntil([&] { return frame.counts.size() >= 2; }, 10000));
    wnd.reset();
    QCoreApplication::sendPostedEvents();
    // Both counts are reported in full, even though only the second comes with a list.
    EXPECT_EQ(frame.counts, (Counts{6000, 6001}));
    EXPECT_EQ(server.Lines(0).back(), "k4 LOGOUT");
    EXPECT_FALSE(frame.lists[0]);
    ASSERT_TRUE(frame.lists[1]);
    EXPECT_EQ(frame.lists[1]->newest.size(), 1u);
}

// A header literal is taken up to the reader's cap and cut to what is shown; one past the cap
// is a protocol error that ends the session. Either way the count is told.
TEST_F(ImapNewMailTest, HeaderLiteralsAreBounded) {
    // About 40 KB, under the reader's literal cap. Subject comes first, so it survives the cut to
    // the shown length.
    const std::string big = "Subject: big\r\nX-Filler: " + std::string(40000, 'x') + "\r\n\r\n";
    // listed says whether a list must arrive, and lastLines holds the client's final line to the
    // server.
    struct Case {
        const char* name;
        std::string answer;
        bool listed;
        Strings lastLines;
    } cases[] = {
        {"40 KB", FetchAnswer(1, 9, big) + "k5 OK\r\n", true, {"k6 LOGOUT"}},
        {"a megabyte claimed",
         "* 1 FETCH (UID 9 BODY[HEADER.FIELDS (FROM SUBJECT DATE)] {1048576}\r\n" +
             std::string(1000, 'x'),
         false,
         {std::string("k5 UID FETCH 9") + kFetchItems}},
    };
    // The fixture outlives each case, so its recorders are cleared at the start of every
    // iteration.
    for (const auto& c : cases) {
        frame.counts.clear();
        frame.lists.clear();
        log.clear();
        ScriptedLineServer server(Examined(1, 1) +
                                  S::Script{S::ExpectLine("k4 UID SEARCH UNSEEN"),
                                            S::Send("* SEARCH 9\r\nk4 OK\r\n"),
                                            S::ExpectLine("k5 UID FETCH 9"), S::Send(c.answer)} +
                                  kLogOut);
        auto wnd = Started(server);
        ASSERT_TRUE(SpinUntil([&] { return frame.counts.size() == 1; })) << c.name;
        // Waiting until the window is idle makes sure the session is over before the server's
        // lines are read.
        ASSERT_TRUE(SpinUntil([&] { return !wnd->Busy(); })) << c.name;
        EXPECT_EQ(frame.counts, Counts{1}) << c.name;
        EXPECT_EQ(frame.lists[0].has_value(), c.listed) << c.name;
        if (c.listed) {
            EXPECT_EQ(Utf8(frame.lists[0]->newest.at(0).subject), "big");
        }
        const Strings lines = server.Lines();
        // The 40 KB case ends in LOGOUT. In the megabyte case the last line is the FETCH itself,
        // because the client stops without logging out.
        EXPECT_EQ(Strings(lines.end() - 1, lines.end()), c.lastLines) << c.name;
        if (!c.listed) {
            // The same fault text the response reader reports for a literal over its cap.
            EXPECT_TRUE(log.mentions("literal over the cap")) << c.name;
        }
    }
}

// Under IDLE the first count and each count that grew bring the new mail; the answers to our
// own FETCH are no news that would make it count again.
TEST_F(ImapNewMailTest, AGrowingCountUnderIdleReadsTheNewMail) {
    // Here EXAMINE comes before STATUS, unlike the polling order. The first STATUS reports 0 with
    // no search. The EXISTS during IDLE makes the client send DONE and check again, and count 1
    // leads to SEARCH, FETCH and a fresh IDLE at k8.
    ScriptedLineServer server({S::Send(kWithIdle),
                               S::ExpectLine("k1 LOGIN"),
                               S::Send("k1 OK [CAPABILITY IMAP4rev1 IDLE] Logged in\r\n"),
                               S::ExpectLine("k2 EXAMINE INBOX"),
                               S::Send("* 5 EXISTS\r\n* OK [UIDVALIDITY 3] ok\r\nk2 OK\r\n"),
                               S::ExpectLine("k3 STATUS INBOX (UNSEEN)"),
                               S::Send("* STATUS INBOX (UNSEEN 0)\r\nk3 OK\r\n"),
                               S::ExpectLine("k4 IDLE"),
                               S::Send("+ idling\r\n"),
                               S::Send("* 6 EXISTS\r\n"),
                               S::ExpectLine("DONE"),
                               S::Send("k4 OK\r\n"),
                               S::ExpectLine("k5 STATUS INBOX (UNSEEN)"),
                               S::Send("* STATUS INBOX (UNSEEN 1)\r\nk5 OK\r\n"),
                               S::ExpectLine("k6 UID SEARCH UNSEEN"),
                               S::Send("* SEARCH 6\r\nk6 OK\r\n"),
                               S::ExpectLine(std::string("k7 UID FETCH 6") + kFetchItems),
                               S::Send(FetchAnswer(6, 6, kTaro) + "k7 OK\r\n"),
                               S::ExpectLine("k8 IDLE"),
                               S::Send("+ idling\r\n"),
                               S::Stall()});
    auto wnd = Started(server);
    ASSERT_TRUE(SpinUntil([&] { return frame.counts.size() == 2; }));
    // LOGIN, EXAMINE, STATUS, IDLE, DONE, STATUS, SEARCH, FETCH, and the IDLE again.
    ASSERT_TRUE(SpinUntil([&] { return server.Lines().size() >= 9; }));
    // The ninth line being k8 IDLE shows that the FETCH answer at k7 did not start another STATUS.
    EXPECT_EQ(server.Lines()[8], "k8 IDLE");
    EXPECT_EQ(frame.counts, (Counts{0, 1}));
    EXPECT_FALSE(frame.lists[0]);
    ASSERT_TRUE(frame.lists[1]);
    ASSERT_EQ(frame.lists[1]->newest.size(), 1u);
    EXPECT_EQ(Utf8(frame.lists[1]->newest[0].sender), "山田太郎");
    EXPECT_EQ(server.Mismatches(), 0u);
    wnd.reset();
    // Destroying the window ends the open IDLE with DONE.
    EXPECT_EQ(server.Lines().back(), "DONE");
}

// How a FETCH response is read: items in any order, the header as a literal, a quoted string
// or NIL; a response without both is none of ours.
TEST(ImapFetchResponse, TakesTheUidAndTheHeaderInAnyForm) {
    // The cases cover these forms. A literal may be followed by more text. UID may come after the
    // header. Field names may be quoted. The header may be a quoted string with escapes, or NIL
    // meaning empty. A FETCH with no header, one for BODY[HEADER], or a response that is not a
    // FETCH yields nothing.
    struct Case {
        std::string wire;
        std::optional<std::uint32_t> uid;
        std::string header;
    } cases[] = {
        {"* 1 FETCH (UID 7 BODY[HEADER.FIELDS (FROM SUBJECT DATE)] {4}\r\nab\r\n)\r\n", 7,
         "ab\r\n"},
        {"* 1 FETCH (BODY[HEADER.FIELDS (\"FROM\" \"SUBJECT\" \"DATE\")] {2}\r\nxy UID 8)\r\n", 8,
         "xy"},
        {"* 1 FETCH (UID 9 FLAGS (\\Seen) BODY[HEADER.FIELDS (FROM)] \"a \\\"q\\\"\")\r\n", 9,
         "a \"q\""},
        {"* 1 FETCH (UID 10 BODY[HEADER.FIELDS (FROM SUBJECT DATE)] NIL)\r\n", 10, ""},
        {"* 1 FETCH (FLAGS (\\Seen) UID 4)\r\n", std::nullopt, ""},
        {"* 1 FETCH (BODY[HEADER] {2}\r\nab)\r\n", std::nullopt, ""},
        {"* 1 EXISTS\r\n", std::nullopt, ""},
    };
    // Each wire string goes to a fresh reader, and only its first response is examined.
    for (const auto& c : cases) {
        imap::ResponseReader reader;
        reader.Feed(c.wire);
        const auto response = reader.Next();
        ASSERT_TRUE(response) << c.wire;
        const auto block = imap::FetchedHeaderBlock(*response);
        ASSERT_EQ(block.has_value(), c.uid.has_value()) << c.wire;
        if (!block) continue;
        EXPECT_EQ(block->uid, *c.uid) << c.wire;
        EXPECT_EQ(block->header, c.header) << c.wire;
    }
}

TEST(ImapNoticeMark, OnlyUidsPastTheMarkAreNewAndTheMarkMovesToTheHighest) {
    imap::NoticeMark mark;
    EXPECT_EQ(imap::SearchCommand(mark), "UID SEARCH UNSEEN");
    // The duplicate 4 is counted once, so the three distinct UIDs come out highest first and the
    // mark moves to 9.
    imap::NewUids uids = imap::TakeNew({4, 2, 4, 9}, mark);
    EXPECT_EQ(uids.newest, (Uids{9, 4, 2}));
    EXPECT_EQ(uids.total, 3u);
    EXPECT_EQ(mark.lastUid, 9u);
    EXPECT_EQ(imap::SearchCommand(mark), "UID SEARCH UID 10:* UNSEEN");
    // The mark stays at 9 because nothing above it was offered.
    uids = imap::TakeNew({9}, mark);  // what "10:*" gives when nothing came
    EXPECT_TRUE(uids.newest.empty());
    EXPECT_EQ(mark.lastUid, 9u);
    // At UINT32_MAX - 1 the search starts at lastUid + 1 = 4294967295, the largest 32-bit value,
    // without wrapping.
    mark.lastUid = UINT32_MAX - 1;
    EXPECT_EQ(imap::SearchCommand(mark), "UID SEARCH UID 4294967295:* UNSEEN");
}

}  // namespace
}  // namespace kestrel
