/*
 * Tests CNewsCheckWnd, which on a timer reads a watch list of "group:number" lines and talks NNTP
 * to a server: the greeting, MODE READER, one GROUP per listed group and QUIT. It reports the
 * groups whose last article number grew and writes the new numbers back into the list. Each test
 * scripts a ScriptedLineServer and writes the list, then starts a check with InitCheck and spins
 * the event loop until the check has started and Busy() is false. Results are read from the fake
 * frame's reports, the recorded log, recorded message boxes and the list's exact bytes. Timing
 * fields are shrunk so that interval checks and reply waits take milliseconds.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "news/CNewsCheckWnd.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/fakes/ScriptedLineServer.h"
#include "tests/news/NewsTestSupport.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::ReadFile;
using test::ScriptedLineServer;
using test::SpinFor;
using test::SpinUntil;
using test::WriteFile;
using Strings = std::vector<std::string>;
using S = ScriptedLineServer;
using Exchange = std::pair<std::string, std::string>;  // group asked, reply

// Sent as the server greeting, then logged by the window as received; the tests compare log
// entries against it.
const char kReady[] = "200 news.example InterNetNews NNRP server ready (posting ok)\r\n";
const char kReaderMode[] = "200 news.example InterNetNews NNRP server ready (reader mode)\r\n";

// Joins two scripts so that a shared opening such as Greeting() can be followed by a test's own
// tail.
S::Script operator+(S::Script first, const S::Script& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The greeting and the answer to MODE READER.
S::Script Greeting(std::string greeting = kReady, std::string modeReply = kReaderMode) {
    return {S::Send(std::move(greeting)), S::ExpectLine("mode reader"),
            S::Send(std::move(modeReply))};
}

// A server that greets, answers the groups in order and takes the QUIT.
S::Script NntpScript(const std::vector<Exchange>& exchanges, std::string greeting = kReady,
                     std::string modeReply = kReaderMode) {
    // The exchanges must be listed in the order the window asks, because the server expects each
    // line in turn.
    S::Script script = Greeting(std::move(greeting), std::move(modeReply));
    for (const auto& [group, reply] : exchanges) {
        script.push_back(S::ExpectLine("group " + group));
        script.push_back(S::Send(reply));
    }
    script.push_back(S::ExpectLine("quit"));
    return script;
}

// Equal ids after a check mean the list was neither rewritten in place (mtime) nor swapped for
// another file (inode).
struct FileId {
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};

FileId IdOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

class NewsCheckWndTest : public ::testing::Test {
protected:
    // Deleting the list lets the next test start with no list, which InitCheckResults relies on.
    void TearDown() override { ::unlink(list.c_str()); }

    // Tests change timing fields before calling Make, so the window is built with them.
    std::unique_ptr<CNewsCheckWnd> Make(std::function<bool()> noticeOpen = {}) {
        return std::make_unique<CNewsCheckWnd>(WorkerContext{&frame, &log, &boxes},
                                               std::move(noticeOpen), nullptr, timing);
    }
    // Write the list (when given), start a check against the server and wait for its
    // dialogue to end.
    std::unique_ptr<CNewsCheckWnd> RunOneCheck(const ScriptedLineServer& server,
                                               const std::optional<std::string>& content) {
        // With nullopt the file already on disk is used, so a test can take its identity before
        // the check.
        if (content) WriteFile(list, *content);
        // Clearing the log and reports first leaves only this check's output for the assertions.
        log.clear();
        frame.reports.clear();
        auto wnd = Make();
        EXPECT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
        // Waiting for the start first matters: Busy() is also false before the timer's first check
        // has begun.
        EXPECT_TRUE(SpinUntil([&] { return log.has("Newscheck Start!!\r\n"); }));
        EXPECT_TRUE(SpinUntil([&] { return !wnd->Busy(); }));
        // Delivers events posted by the check, so reports reach frame.reports before they are
        // compared.
        QCoreApplication::sendPostedEvents();
        return wnd;
    }

    Timing timing = test::NewsTiming();
    test::NewsFrame frame;
    test::RecordingLogSink log;
    test::RecordingMessageBoxes boxes;
    std::string list = test::WatchListPath();
};

TEST_F(NewsCheckWndTest, ACheckReportsTheGrownGroupsAndRemembersTheirNumbers) {
    ScriptedLineServer server(NntpScript({{"fj.a", "211 10 20 120 fj.a\r\n"},
                                          {"fj.b", "211 0 1 0 fj.b\r\n"},
                                          {"fj.c", "411 no such group\r\n"},
                                          {"fj.d", "211 3 1 3 fj.d\r\n"}}));
    // fj.a grows from 100 to 120; fj.b has no number and an empty group, so it is written as 0 and
    // not reported; the 411 keeps fj.c at 5; fj.d grows from 0 to 3 and loses its comment when the
    // line is rewritten.
    auto wnd = RunOneCheck(server, "fj.a:100\nfj.b\nfj.c:5\nfj.d:0:comment\n");
    EXPECT_EQ(wnd->objectName(), QStringLiteral("NewsCheck Window"));
    // One report names all grown groups, each followed by a space.
    EXPECT_EQ(frame.reports, Strings{"fj.a fj.d "});
    EXPECT_EQ(ReadFile(list), "fj.a:120\nfj.b:0\nfj.c:5\nfj.d:3\n");
    ASSERT_TRUE(server.WaitForLines(6, 5000));
    EXPECT_EQ(server.Lines(), (Strings{"mode reader", "group fj.a", "group fj.b", "group fj.c",
                                       "group fj.d", "quit"}));
    EXPECT_EQ(server.Mismatches(), 0u);
    EXPECT_EQ(log.Texts(), (Strings{"NEWS TIMER SET COMPLETE\r\n", "Newscheck Start!!\r\n",
                                    "nntp socket connecting\r\n", "mode reader\r\n", kReaderMode,
                                    "group fj.a\r\n", "211 10 20 120 fj.a\r\n", "group fj.b\r\n",
                                    "211 0 1 0 fj.b\r\n", "group fj.c\r\n", "411 no such group\r\n",
                                    "group fj.d\r\n", "211 3 1 3 fj.d\r\n", "quit\r\n",
                                    "nntp socket delete\r\n"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

// Shown by the cases: only a non-empty group whose last number is above the stored one is
// reported. A lower number is stored without a report. Numbers past 31 bits are handled, and a
// reply number past 63 bits changes nothing.
TEST_F(NewsCheckWndTest, OnlyALargerLastNumberIsNewAndNothingChangedLeavesTheFileAlone) {
    const struct {
        const char* name;
        std::string line;
        std::string reply;
        Strings reports;
        std::string file;  // empty: not written at all
    } cases[] = {
        {"grown", "fj.a:100\n", "211 10 20 120 fj.a\r\n", {"fj.a "}, "fj.a:120\n"},
        {"same", "fj.a:100\n", "211 10 20 100 fj.a\r\n", {}, ""},
        // Below the number remembered: the server renumbered the group, its mark is taken.
        {"lower", "fj.a:100\n", "211 10 20 99 fj.a\r\n", {}, "fj.a:99\n"},
        {"no such group", "fj.a:100\n", "411 no such group\r\n", {}, ""},
        {"added without a number, empty group", "fj.a\n", "211 0 0 0 fj.a\r\n", {}, ""},
        {"negative in the file", "fj.a:-5\n", "211 1 0 0 fj.a\r\n", {"fj.a "}, "fj.a:0\n"},
        {"empty, high below low", "fj.a:5\n", "211 0 10 9 fj.a\r\n", {}, ""},
        {"empty by its count", "fj.a:5\n", "211 0 1 20 fj.a\r\n", {}, ""},
        {"past 31 bits in the file",
         "fj.a:99999999999\n",
         "211 1 1 2147483647 fj.a\r\n",
         {},
         "fj.a:2147483647\n"},
        {"past 31 bits from the server",
         "fj.a:7\n",
         "211 1 1 99999999999 fj.a\r\n",
         {"fj.a "},
         "fj.a:99999999999\n"},
        {"past 31 bits on both sides",
         "fj.a:3000000005\n",
         "211 10 3000000001 3000000010 fj.a\r\n",
         {"fj.a "},
         "fj.a:3000000010\n"},
        {"past 63 bits from the server",
         "fj.a:5\n",
         "211 1 1 9223372036854775808 fj.a\r\n",
         {},
         ""},
    };
    for (const auto& c : cases) {
        ScriptedLineServer server(NntpScript({{"fj.a", c.reply}}));
        WriteFile(list, c.line);
        const FileId before = IdOf(list);
        // Waiting 5 ms makes any rewrite carry a later modification time than the one taken
        // before.
        SpinFor(5);  // a rewrite would show in the modification time
        auto wnd = RunOneCheck(server, std::nullopt);
        EXPECT_EQ(frame.reports, c.reports) << c.name;
        // An empty expected text means the list must keep both its bytes and its identity.
        if (c.file.empty()) {
            EXPECT_EQ(ReadFile(list), c.line) << c.name;
            EXPECT_EQ(IdOf(list), before) << c.name;
        } else {
            EXPECT_EQ(ReadFile(list), c.file) << c.name;
        }
    }
}

TEST_F(NewsCheckWndTest, LinesThatNameNoGroupAreNotAskedAndKeepTheirBytes) {
    // fj.a, fj.a: and fj.a:0 all mean fj.a with 0; a one-character name is skipped and keeps
    // its bytes, and the asking goes on after it.
    ScriptedLineServer server(NntpScript({{"fj.a", "211 1 1 1 fj.a\r\n"},
                                          {"fj.b", "211 1 1 1 fj.b\r\n"},
                                          {"fj.c", "211 1 1 1 fj.c\r\n"},
                                          {"fj.d", "211 1 1 1 fj.d\r\n"}}));
    // "a:5" has a one-character name and is skipped. "fj.e:0" has no line end and is not asked
    // either, yet keeps its bytes.
    const std::string content = "fj.a\nfj.b:\nfj.c:0\na:5\nfj.d:0:note\nfj.e:0";
    auto wnd = RunOneCheck(server, content);
    ASSERT_TRUE(server.WaitForLines(6, 5000));
    EXPECT_EQ(server.Lines(), (Strings{"mode reader", "group fj.a", "group fj.b", "group fj.c",
                                       "group fj.d", "quit"}));
    EXPECT_EQ(frame.reports, Strings{"fj.a fj.b fj.c fj.d "});
    // "fj.d:0:note" is rewritten as "fj.d:1": a rewritten line keeps only name and number, while
    // skipped lines are copied unchanged.
    EXPECT_EQ(ReadFile(list), "fj.a:1\nfj.b:1\nfj.c:1\na:5\nfj.d:1\nfj.e:0");
}

TEST_F(NewsCheckWndTest, UnusableLinesAreSkippedAndKeptAndTheCheckAfterFindsNothingNew) {
    // A blank line, a CR in a name, a line far beyond the limit (whose end once passed for a
    // group of its own), a one-character name, a last line without its line end; LF and CR LF
    // mixed as a hand-edited list has them.
    const std::string longLine = "fj." + std::string(290, 'x') + ":5";
    const std::string content =
        "fj.a:5\n\nfj.b:5\r\nfj\rc:5\n" + longLine + "\na:5\r\nfj.d:5:note\nfj.e:5";
    const std::vector<Exchange> exchanges = {{"fj.a", "211 9 1 1000 fj.a\r\n"},
                                             {"fj.b", "211 9 1 1000 fj.b\r\n"},
                                             {"fj.d", "211 9 1 1000 fj.d\r\n"}};
    // Only the asked lines change. The blank line, the CR LF on the fj.b line and every skipped
    // line come back byte for byte.
    const std::string rewritten =
        "fj.a:1000\n\nfj.b:1000\r\nfj\rc:5\n" + longLine + "\na:5\r\nfj.d:1000\nfj.e:5";
    {
        ScriptedLineServer server(NntpScript(exchanges));
        auto wnd = RunOneCheck(server, content);
        ASSERT_TRUE(server.WaitForLines(5, 5000));
        EXPECT_EQ(server.Lines(),
                  (Strings{"mode reader", "group fj.a", "group fj.b", "group fj.d", "quit"}));
        EXPECT_EQ(server.Mismatches(), 0u);
        EXPECT_EQ(frame.reports, Strings{"fj.a fj.b fj.d "});
        EXPECT_EQ(ReadFile(list), rewritten);
    }
    // The second check reads the rewritten list and gets the same numbers, so nothing is reported
    // and the bytes stay.
    ScriptedLineServer server(NntpScript(exchanges));
    auto wnd = RunOneCheck(server, std::nullopt);
    ASSERT_TRUE(server.WaitForLines(5, 5000));
    EXPECT_TRUE(frame.reports.empty());
    EXPECT_EQ(ReadFile(list), rewritten);
}

TEST_F(NewsCheckWndTest, TheSixtyFirstLineIsNeverAskedAndKeepsItsBytes) {
    std::string content;
    std::vector<Exchange> exchanges;
    for (int i = 1; i <= 60; ++i) {
        const std::string group = "fj.g" + std::to_string(i);
        content += group + ":5\r\n";
        exchanges.push_back(
            {group, "211 1 1 " + std::string(i == 1 ? "6 " : "5 ") + group + "\r\n"});
    }
    content += "fj.g61:5\nfj.g62\n";
    ScriptedLineServer server(NntpScript(exchanges));
    auto wnd = RunOneCheck(server, content);
    // 62 lines: MODE READER, 60 GROUP commands and QUIT.
    ASSERT_TRUE(server.WaitForLines(62, 5000));
    const Strings lines = server.Lines();
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(lines[60], "group fj.g60");
    EXPECT_EQ(lines[61], "quit");
    EXPECT_EQ(frame.reports, Strings{"fj.g1 "});
    std::string expected = "fj.g1:6\r\n";
    for (int i = 2; i <= 60; ++i) expected += "fj.g" + std::to_string(i) + ":5\r\n";
    // Lines past the sixtieth keep their own line ends, LF here against CR LF above.
    EXPECT_EQ(ReadFile(list), expected + "fj.g61:5\nfj.g62\n");
}

TEST_F(NewsCheckWndTest, AShortReplyEndsTheAskingButKeepsWhatWasLearned) {
    // "1\r\n" is too short to be a GROUP answer, so the window stops asking and sends QUIT; fj.c
    // is never asked.
    ScriptedLineServer server(Greeting() + S::Script{S::ExpectLine("group fj.a"),
                                                     S::Send("211 5 1 5 fj.a\r\n"),
                                                     S::ExpectLine("group fj.b"), S::Send("1\r\n"),
                                                     S::ExpectLine("quit")});
    auto wnd = RunOneCheck(server, "fj.a:1:old comment\nfj.b:1\nfj.c:1\n");
    ASSERT_TRUE(server.WaitForLines(4, 5000));
    EXPECT_EQ(server.Lines(), (Strings{"mode reader", "group fj.a", "group fj.b", "quit"}));
    EXPECT_TRUE(log.has("1\r\n"));
    EXPECT_EQ(frame.reports, Strings{"fj.a "});
    // fj.a is rewritten with its new number and without its comment; fj.b and fj.c keep their
    // bytes.
    EXPECT_EQ(ReadFile(list), "fj.a:5\nfj.b:1\nfj.c:1\n");
}

TEST_F(NewsCheckWndTest, AServerThatClosesMidDialogueStillGetsItsNewsRemembered) {
    ScriptedLineServer server(Greeting() + S::Script{S::ExpectLine("group fj.a"),
                                                     S::Send("211 5 1 5 fj.a\r\n"),
                                                     S::ExpectLine("group fj.b"), S::Close()});
    auto wnd = RunOneCheck(server, "fj.a:1\nfj.b:1\nfj.c:1\n");
    EXPECT_EQ(frame.reports, Strings{"fj.a "});
    EXPECT_EQ(ReadFile(list), "fj.a:5\nfj.b:1\nfj.c:1\n");
    // The ordinary close message is the last entry even though the server dropped the connection.
    EXPECT_EQ(log.Texts().back(), "nntp socket delete\r\n");
}

// The second GROUP of three gets no answer of its own: the check fails in the log, the first
// group's news is still reported and remembered, the rest is left as it was.
TEST_F(NewsCheckWndTest, AnAnswerMissingOrOutOfPlaceFailsTheCheckButKeepsWhatWasLearned) {
    const S::Script afterFirst =
        Greeting() + S::Script{S::ExpectLine("group fj.a"), S::Send("211 5 1 5 fj.a\r\n"),
                               S::ExpectLine("group fj.b")};
    const struct {
        const char* name;
        S::Script script;
        std::string error;  // the start of the logged error
    } cases[] = {
        {"dropped", afterFirst + S::Script{S::Close()}, "ERROR     = "},
        {"stalled", afterFirst + S::Script{S::Stall()}, "ERROR     = -1\r\nLASTERROR = 11\r\n"},
        {"cut by the wait", afterFirst + S::Script{S::Send("211 1 1 9 fj"), S::Stall()},
         "ERROR     = -1\r\nLASTERROR = 11\r\n"},
        {"another group's numbers",
         afterFirst + S::Script{S::Send("211 1 1 9 fj.c\r\n"), S::ExpectLine("quit")},
         "NNTP PROTOCOL ERROR (group fj.b)\r\n"},
        {"an unsolicited line after the 211",
         Greeting() + S::Script{S::ExpectLine("group fj.a"),
                                S::Send("211 5 1 5 fj.a\r\nhello there\r\n"),
                                S::ExpectLine("group fj.b"), S::Send("211 1 1 9 fj.b\r\n"),
                                S::ExpectLine("quit")},
         "NNTP PROTOCOL ERROR (group fj.b)\r\n"},
        {"another command's reply",
         afterFirst + S::Script{S::Send("200 ready\r\n"), S::ExpectLine("quit")},
         "NNTP PROTOCOL ERROR (group fj.b)\r\n"},
    };
    for (const auto& c : cases) {
        ScriptedLineServer server(c.script);
        auto wnd = RunOneCheck(server, "fj.a:1\nfj.b:1\nfj.c:1\n");
        EXPECT_EQ(frame.reports, Strings{"fj.a "}) << c.name;
        EXPECT_EQ(ReadFile(list), "fj.a:5\nfj.b:1\nfj.c:1\n") << c.name;
        const Strings logged = log.Texts();
        const auto error = std::find_if(logged.begin(), logged.end(), [&](const std::string& t) {
            // rfind with position 0 tests whether the entry starts with the expected error text.
            return t.rfind(c.error, 0) == 0;
        });
        ASSERT_NE(error, logged.end()) << c.name;
        // The error must come after "group fj.b", which shows the failure was charged to the
        // second group.
        EXPECT_LT(std::find(logged.begin(), logged.end(), "group fj.b\r\n"), error) << c.name;
        EXPECT_EQ(logged.back(), "nntp socket delete\r\n") << c.name;
        EXPECT_FALSE(log.has("")) << c.name;  // no empty reply logged as if it were one
        // Destroying the window and stopping the server first ensures every line the window sent
        // has been recorded.
        wnd.reset();
        server.Stop();
        const Strings asked = server.Lines();
        EXPECT_EQ(std::find(asked.begin(), asked.end(), "group fj.c"), asked.end()) << c.name;
    }
}

TEST_F(NewsCheckWndTest, ADoubledGreetingIsNoAnswerToTheFirstGroup) {
    // The reply lines are taken in order. "200 hello" is the greeting and "200 and hello again"
    // passes as the MODE READER answer. That leaves kReaderMode to be read as the answer to GROUP
    // fj.a, which is a protocol error.
    ScriptedLineServer server({S::Send("200 hello\r\n200 and hello again\r\n"),
                               S::ExpectLine("mode reader"), S::Send(kReaderMode),
                               S::ExpectLine("group fj.a"), S::Send("211 5 1 5 fj.a\r\n"),
                               S::ExpectLine("quit")});
    auto wnd = RunOneCheck(server, "fj.a:1\nfj.b:1\n");
    EXPECT_TRUE(frame.reports.empty());
    EXPECT_EQ(ReadFile(list), "fj.a:1\nfj.b:1\n");
    EXPECT_TRUE(log.has("NNTP PROTOCOL ERROR (group fj.a)\r\n"));
    ASSERT_TRUE(server.WaitForLines(3, 5000));
    EXPECT_EQ(server.Lines(), (Strings{"mode reader", "group fj.a", "quit"}));
}

TEST_F(NewsCheckWndTest, ARenumberedGroupReportsItsNextArticle) {
    ScriptedLineServer first(NntpScript({{"fj.a", "211 4 1 4 fj.a\r\n"}}));
    // 4 is below the stored 6, so it is stored without a report; the next check then sees 5 above
    // 4.
    auto wnd = RunOneCheck(first, "fj.a:6\n");
    EXPECT_TRUE(frame.reports.empty());
    EXPECT_EQ(ReadFile(list), "fj.a:4\n");
    wnd.reset();
    ScriptedLineServer second(NntpScript({{"fj.a", "211 5 1 5 fj.a\r\n"}}));
    wnd = RunOneCheck(second, std::nullopt);
    EXPECT_EQ(frame.reports, Strings{"fj.a "});
    EXPECT_EQ(ReadFile(list), "fj.a:5\n");
}

// A server for two whole checks; the checks after them wait for a greeting that never comes.
std::vector<S::Script> TwoChecks(const S::Script& script) {
    return {script, script, S::Script{S::Stall()}};
}

// Checks run one after another on one window until two are over: a check's connection is let
// go when the next one starts.
void RunTwoChecks(CNewsCheckWnd& wnd, const ScriptedLineServer& server) {
    ASSERT_EQ(wnd.InitCheck("127.0.0.1", server.Port(), 3), 1);
    // Finished() counts connections whose script has ended; the third script only stalls.
    ASSERT_TRUE(SpinUntil([&] { return server.Finished() >= 2; }));
}

TEST_F(NewsCheckWndTest, UnreadableNumbersLeaveTheListAsItIsAndAreLoggedOnce) {
    // An interval of 3 minutes at 5 ms a minute puts checks 15 ms apart.
    timing.minuteMs = 5;  // a check every 15 ms
    ScriptedLineServer server(TwoChecks(NntpScript(
        {{"fj.b", "211 1 1 9223372036854775808 fj.b\r\n"}, {"fj.c", "211 1 1 9 fj.c\r\n"}})));
    WriteFile(list, "fj.a:99999999999999999999:note\nfj.b:1\nfj.c:1\n");
    auto wnd = Make();
    RunTwoChecks(*wnd, server);
    wnd.reset();
    // Two checks ran, yet each unreadable number appears once, so repeats are kept out of the log.
    EXPECT_EQ(log.count("ARTICLE NUMBER UNREADABLE (fj.a: fj.a:99999999999999999999:note)\r\n"), 1);
    EXPECT_EQ(log.count("ARTICLE NUMBER UNREADABLE (fj.b: 211 1 1 9223372036854775808 fj.b)\r\n"),
              1);
    // A line whose number cannot be read is not asked; with Mismatches() at 0, the server got
    // exactly the lines it expected.
    EXPECT_FALSE(log.has("group fj.a\r\n"));
    // fj.b's unreadable reply leaves its line alone while fj.c's 9 is still written.
    EXPECT_EQ(ReadFile(list), "fj.a:99999999999999999999:note\nfj.b:1\nfj.c:9\n");
    EXPECT_EQ(server.Mismatches(), 0u);
}

// Blank lines and notes between the groups, as a long hand-kept list has them, do not use up
// the newsgroup limit; the first group past it is named once in the log, not at every check.
TEST_F(NewsCheckWndTest, TheLimitCountsGroupsAndIsToldOnce) {
    timing.minuteMs = 5;
    std::string content;
    std::vector<Exchange> exchanges;
    for (int i = 1; i <= 70; ++i) {
        const std::string group = "fj.g" + std::to_string(i);
        content += group + ":5\n\nx\n";  // 210 lines; a one-character name is no group
        if (i <= 60) exchanges.push_back({group, "211 1 1 5 " + group + "\r\n"});
    }
    ScriptedLineServer server(TwoChecks(NntpScript(exchanges)));
    WriteFile(list, content);
    auto wnd = Make();
    RunTwoChecks(*wnd, server);
    wnd.reset();
    EXPECT_EQ(server.Mismatches(), 0u);
    // fj.g60 is asked in both checks, so each check asked up to the limit.
    EXPECT_EQ(log.count("group fj.g60\r\n"), 2);
    EXPECT_FALSE(log.has("group fj.g61\r\n"));
    const Strings logged = log.utf8();
    // The limit message naming fj.g61 is logged once across both checks.
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "ニュースグループは60個までです。fj.g61以降は監視しません\r\n"),
              1);
    // Every reply equals the stored 5, so the list is never rewritten.
    EXPECT_EQ(ReadFile(list), content);
}

TEST_F(NewsCheckWndTest, AGroupListedTwiceIsAskedAndReportedOnce) {
    ScriptedLineServer server(
        NntpScript({{"fj.a", "211 5 1 5 fj.a\r\n"}, {"fj.b", "211 5 1 5 fj.b\r\n"}}));
    // FJ.A and the second fj.a count as the group already listed: neither is asked, and both keep
    // their bytes.
    auto wnd = RunOneCheck(server, "fj.a:1\nfj.b:1\nFJ.A:1\nfj.a:3\n");
    ASSERT_TRUE(server.WaitForLines(4, 5000));
    EXPECT_EQ(server.Lines(), (Strings{"mode reader", "group fj.a", "group fj.b", "quit"}));
    EXPECT_EQ(frame.reports, Strings{"fj.a fj.b "});
    EXPECT_EQ(ReadFile(list), "fj.a:5\nfj.b:5\nFJ.A:1\nfj.a:3\n");
}

TEST_F(NewsCheckWndTest, FailedGreetingsEndTheCheckWithoutAsking) {
    const struct {
        const char* name;
        S::Script script;
        std::string logged;  // UTF-8
    } cases[] = {
        {"access refused",
         {S::Send("502 news.example access denied\r\n")},
         "NNTPサーバ側の準備ができていません\n"},
        {"service not available",
         {S::Send("400 go away\r\n")},
         "NNTPサーバ側の準備ができていません\n"},
        {"silent server", {S::Stall()}, "ERROR     = -1\r\nLASTERROR = 11\r\n"},
        {"closed at once", {S::Close()}, "ERROR     = -1\r\nLASTERROR = 107\r\n"},
    };
    for (const auto& c : cases) {
        ScriptedLineServer server(c.script);
        auto wnd = RunOneCheck(server, "fj.a:1\n");
        const Strings logged = log.utf8();
        ASSERT_GE(logged.size(), 2u) << c.name;
        // The entry before the close message gives the reason the check ended.
        EXPECT_EQ(logged[logged.size() - 2], c.logged) << c.name;
        EXPECT_EQ(logged.back(), "nntp socket delete\r\n") << c.name;
        EXPECT_TRUE(frame.reports.empty()) << c.name;
        EXPECT_TRUE(boxes.boxes.empty()) << c.name;
        wnd.reset();
        server.Stop();
        // A refused or failed greeting ends the check before any command is sent.
        EXPECT_TRUE(server.Lines().empty()) << c.name;
    }
}

// A read-only server ("201") is checked like any other, and reader mode is asked for; a
// server that has no reader mode ("5xx") is asked the groups all the same.
TEST_F(NewsCheckWndTest, ReadOnlyAndReaderModeServersAreChecked) {
    const struct {
        const char* name;
        const char* greeting;
        const char* modeReply;
    } cases[] = {
        {"read-only", "201 news.example NNRP server ready (no posting)\r\n",
         "201 news.example NNRP server ready (no posting)\r\n"},
        {"no reader mode", "200 news.example ready\r\n", "500 What?\r\n"},
        {"readers refused reader mode", "201 news.example ready\r\n", "502 not for you\r\n"},
    };
    for (const auto& c : cases) {
        ScriptedLineServer server(
            NntpScript({{"fj.a", "211 10 20 120 fj.a\r\n"}}, c.greeting, c.modeReply));
        auto wnd = RunOneCheck(server, "fj.a:100\n");
        EXPECT_EQ(frame.reports, Strings{"fj.a "}) << c.name;
        ASSERT_TRUE(server.WaitForLines(3, 5000)) << c.name;
        EXPECT_EQ(server.Lines(), (Strings{"mode reader", "group fj.a", "quit"})) << c.name;
        EXPECT_EQ(server.Mismatches(), 0u) << c.name;
        EXPECT_TRUE(log.has(c.modeReply)) << c.name;
    }
}

TEST_F(NewsCheckWndTest, NoAnswerToReaderModeEndsTheCheck) {
    // The server reads MODE READER and then never answers it.
    ScriptedLineServer server({S::Send(kReady), S::ExpectLine("mode reader"), S::Stall()});
    auto wnd = RunOneCheck(server, "fj.a:1\n");
    const Strings logged = log.Texts();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[logged.size() - 2], "ERROR     = -1\r\nLASTERROR = 11\r\n");
    EXPECT_EQ(logged.back(), "nntp socket delete\r\n");
    EXPECT_TRUE(frame.reports.empty());
    EXPECT_EQ(ReadFile(test::WatchListPath()), "fj.a:1\n");
}

TEST_F(NewsCheckWndTest, AnOverlongReplyIsCutAndTheNextReplyStillRight) {
    const std::string longReply = "211 10 20 120 fj.a " + std::string(3000, 'x') + "\r\n";
    ScriptedLineServer server(NntpScript({{"fj.a", longReply}, {"fj.b", "211 1 1 9 fj.b\r\n"}}));
    // The reply carries 3000 extra characters; fj.b still reads its own answer, so the excess was
    // thrown away rather than taken as the next reply.
    auto wnd = RunOneCheck(server, "fj.a:100\r\nfj.b:8\r\n");
    EXPECT_EQ(frame.reports, Strings{"fj.a fj.b "});
    EXPECT_EQ(ReadFile(list), "fj.a:120\r\nfj.b:9\r\n");
    // The logged reply keeps its first 1023 characters.
    EXPECT_TRUE(log.has(longReply.substr(0, 1023)));
}

TEST_F(NewsCheckWndTest, ALockedListSkipsTheCheckAndIsLeftAlone) {
    ScriptedLineServer server(NntpScript({{"fj.a", "211 1 1 9 fj.a\r\n"}}));
    WriteFile(list, "fj.a:1\n");
    auto wnd = Make();
    ASSERT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
    // The lock is taken after InitCheck has succeeded but before the first check opens the list.
    const int other = ::open(list.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    ASSERT_TRUE(SpinUntil([&] { return log.has("Newscheck Start!!\r\n"); }));
    ASSERT_TRUE(SpinUntil([&] { return !wnd->Busy(); }));
    ::close(other);
    EXPECT_EQ(log.utf8().back(), list + "を\nオープンできません");
    EXPECT_TRUE(frame.reports.empty());
    EXPECT_EQ(ReadFile(list), "fj.a:1\n");
    wnd.reset();
    server.Stop();
    // Only MODE READER reached the server, so the list is opened after that exchange and before
    // any GROUP.
    EXPECT_EQ(server.Lines(), Strings{"mode reader"});  // no group asked
}

TEST_F(NewsCheckWndTest, InitCheckResults) {
    // The first check is due an hour away, so only InitCheck's own results and messages are seen.
    timing.newsFirstCheckMs = 3600000;  // armed, not run
    auto wnd = Make();
    // An interval of 2 gives -3 and logs nothing.
    EXPECT_EQ(wnd->InitCheck("127.0.0.1", 119, 2), -3);
    EXPECT_TRUE(log.Texts().empty());

    EXPECT_EQ(wnd->InitCheck("127.0.0.1", 119, 3), -1);  // no list yet
    EXPECT_EQ(log.utf8(), Strings{list + "を\nオープンできません"});

    WriteFile(list, "fj.a\n");
    const int other = ::open(list.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // A list held under an exclusive flock is treated like a missing one.
    EXPECT_EQ(wnd->InitCheck("127.0.0.1", 119, 3), -1);  // held by another program
    ::close(other);

    log.clear();
    EXPECT_EQ(wnd->InitCheck("127.0.0.1", 119, 3), 1);
    // With an open list the timer is armed and one line is logged.
    EXPECT_EQ(log.Texts(), Strings{"NEWS TIMER SET COMPLETE\r\n"});
}

TEST_F(NewsCheckWndTest, ChecksComeBackEveryInterval) {
    timing.minuteMs = 5;  // interval 3 = 15 ms
    ScriptedLineServer server(NntpScript({{"fj.a", "211 1 1 1 fj.a\r\n"}}));
    WriteFile(list, "fj.a:1\n");
    auto wnd = Make();
    ASSERT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
    // Three connections on one window show the timer re-arms after each check; 1 never exceeds the
    // stored 1, so nothing is reported.
    ASSERT_TRUE(SpinUntil([&] { return server.Connections() >= 3; }));
    EXPECT_TRUE(frame.reports.empty());
}

TEST_F(NewsCheckWndTest, AnOpenNoticeSkipsTheTurn) {
    timing.minuteMs = 5;
    ScriptedLineServer server(NntpScript({{"fj.a", "211 1 1 7 fj.a\r\n"}}));
    WriteFile(list, "fj.a:1\n");
    bool noticeOpen = true;
    auto wnd = Make([&] { return noticeOpen; });
    ASSERT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
    // Two skips in a row, and no connection, show that each turn is skipped while the notice is
    // open.
    ASSERT_TRUE(SpinUntil([&] { return log.count("Skip Newscheck Start!!\r\n") >= 2; }));
    EXPECT_EQ(server.Connections(), 0u);
    EXPECT_FALSE(log.has("Newscheck Start!!\r\n"));
    noticeOpen = false;
    // Once the notice is closed, the next turn checks and 7 above the stored 1 is reported.
    ASSERT_TRUE(SpinUntil([&] { return !frame.reports.empty(); }));
    EXPECT_EQ(frame.reports.front(), "fj.a ");
}

TEST_F(NewsCheckWndTest, ATickWhileBusyOnlyRearms) {
    timing.minuteMs = 5;      // interval 3 = 15 ms, far inside one reply wait
    timing.pollSliceMs = 50;  // 5 s per reply wait
    ScriptedLineServer server({S::Stall()});
    WriteFile(list, "fj.a:1\n");
    auto wnd = Make();
    ASSERT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
    // The timer fires while the first check is still waiting for a greeting; it logs a skip and
    // starts no second check.
    ASSERT_TRUE(SpinUntil([&] { return log.has("Skip Newscheck Start!!\r\n"); }));
    EXPECT_TRUE(wnd->Busy());
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(log.count("Newscheck Start!!\r\n"), 1);
}

TEST_F(NewsCheckWndTest, DestroyingTheWindowStopsAStalledCheckAndLeavesTheList) {
    // With a 200 ms slice, the reply wait would last long enough for the test to notice if
    // destruction did not stop it.
    timing.pollSliceMs = 200;  // a missed stop would show as a 20 s wait ending in the error text
    ScriptedLineServer server(Greeting() + S::Script{S::ExpectLine("group fj.a"),
                                                     S::Send("211 1 1 9 fj.a\r\n"),
                                                     S::ExpectLine("group fj.b"), S::Stall()});
    WriteFile(list, "fj.a:1\nfj.b:1\n");
    auto wnd = Make();
    ASSERT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
    // Three lines mean the window sent GROUP fj.b and is waiting for the reply that never comes.
    ASSERT_TRUE(SpinUntil([&] { return server.Lines().size() == 3; }));
    wnd.reset();
    QCoreApplication::sendPostedEvents();
    // A check stopped from outside logs a different close message and writes nothing to the list.
    EXPECT_EQ(log.Texts().back(), "nntp socket delete (at processing)\r\n");
    EXPECT_FALSE(log.has("nntp socket delete\r\n"));
    EXPECT_TRUE(frame.reports.empty());
    EXPECT_EQ(ReadFile(list), "fj.a:1\nfj.b:1\n");  // a stopped check writes nothing
    ASSERT_TRUE(server.WaitForFinished(1, 5000));   // the connection went with the window
}

TEST_F(NewsCheckWndTest, AConnectionThatCannotBeMadeShowsABoxAndStopsTheChecks) {
    timing.minuteMs = 5;  // a re-armed timer would come back at once
    WriteFile(list, "fj.a:1\n");
    auto wnd = Make();
    // InitCheck still returns 1, because the host is used only when a check creates its socket.
    ASSERT_EQ(wnd->InitCheck("", 119, 3), 1);  // no host: refused when the socket is made
    ASSERT_TRUE(SpinUntil([&] { return !boxes.boxes.empty(); }));
    SpinFor(50);
    // After 50 ms the 15 ms timer would have fired again had it been re-armed; one box means the
    // checks stopped.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8(), "NNTPサーバに接続できませんでした。\nLASTERROR = 22");
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "ニュース監視エラー");
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Stop);
    EXPECT_TRUE(log.has("ERROR (LASTERROR = 22)\r\n"));
    EXPECT_FALSE(log.has("nntp socket connecting\r\n"));
    EXPECT_FALSE(wnd->Busy());

    // A new interval brings the checks back.
    EXPECT_EQ(wnd->ChangeInterval(3), 1);
    ASSERT_TRUE(SpinUntil([&] { return boxes.boxes.size() == 2; }));
}

TEST_F(NewsCheckWndTest, ChangeIntervalRefusesTwoMinutesAndStopsTheTimer) {
    ScriptedLineServer server(NntpScript({{"fj.a", "211 1 1 1 fj.a\r\n"}}));
    WriteFile(list, "fj.a:1\n");
    timing.newsFirstCheckMs = 20;
    auto wnd = Make();
    ASSERT_EQ(wnd->InitCheck("127.0.0.1", server.Port(), 3), 1);
    // An interval of 2 is refused with 0 and a box, and the timer is stopped as well.
    EXPECT_EQ(wnd->ChangeInterval(2), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8(), "タイマー値が０です");
    EXPECT_EQ(boxes.boxes[0].captionUtf8(), "タイマー値エラー");
    SpinFor(100);
    // The first check was due after 20 ms; no connection after 100 ms shows the timer was stopped.
    EXPECT_EQ(server.Connections(), 0u);

    log.clear();
    // A valid interval arms the timer again, logs completion, and a check follows.
    EXPECT_EQ(wnd->ChangeInterval(3), 1);
    EXPECT_EQ(log.Texts().front(), "NEWS TIMER SET COMPLETE\r\n");
    ASSERT_TRUE(SpinUntil([&] { return server.Connections() == 1; }));
}

}  // namespace
}  // namespace kestrel
