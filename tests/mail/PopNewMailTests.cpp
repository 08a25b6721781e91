/*
 * Drives PopCheckDialogue over a ScriptedChannel that answers each command from a queue of canned
 * replies. The tests check which TOP commands it sends for unread mail, how those answers are
 * hidden from the trace and kept out of the log, and what new-mail list it hands back. One
 * SeenMailStore and NoticedMail are shared by several checks in a row, so what one check records
 * decides what the next one asks for. MultiLineReply, the reader of a multi-line answer, is also
 * fed every split of a wire text and bodies past its limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "mail/MultiLineReply.h"
#include "mail/PopCheckDialogue.h"
#include "mail/SeenMailStore.h"
#include "res/Cp932.h"
#include "tests/fakes/ScriptedChannel.h"
#include "tests/mail/MailTestSupport.h"

namespace kestrel {
namespace {

using test::RecordingLogSink;
using test::ScriptedChannel;
using Strings = std::vector<std::string>;

// The account under which the dialogue records and looks up the UIDs it has already seen.
const MailAccount kMailbox{"127.0.0.1", 110, "alice"};
const char kReady[] = "+OK Dovecot ready.\r\n";

// A TOP answer with encoded-word From and Subject headers and a Date, so decoding and date parsing
// are both exercised; it answers the first TOP of a batch, which is for the newest message.
const std::string kTaroTop =
    "+OK\r\nReturn-Path: <taro@example.jp>\r\n"
    "From: =?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIJE43b0w+GyhC?=\r\n"
    "Date: Sun, 13 Dec 2026 09:00:00 +0900\r\n\r\n.\r\n";

// The smallest TOP answer the dialogue accepts: a plain sender, the given subject, the blank line
// that ends the headers, then the terminating dot line.
std::string Top(const std::string& subject) {
    return "+OK\r\nFrom: bob@example.com\r\nSubject: " + subject + "\r\n\r\n.\r\n";
}

// A UIDL-style listing in which message i has UID "m" plus i, so ListingOf(3) lists "1 m1", "2 m2"
// and "3 m3"; these UIDs are what the seen-mail store remembers.
std::string ListingOf(int messages) {
    std::string listing = "+OK\r\n";
    for (int i = 1; i <= messages; ++i) {
        listing += std::to_string(i) + " m" + std::to_string(i) + "\r\n";
    }
    return listing + ".\r\n";
}

// A server without LAST: its listing, then (after the TOP batch) what it answers to it.
test::Replies NoLast(int messages, std::vector<std::string> topAnswers = {}) {
    // One reply per command in order: greeting, USER, PASS, STAT (the count of messages, then a
    // size), a refused LAST, which sends the dialogue down the UIDL road, and the UIDL listing.
    test::Replies replies = {{kReady},
                             {"+OK\r\n"},
                             {"+OK Logged in.\r\n"},
                             {"+OK " + std::to_string(messages) + " 999\r\n"},
                             {"-ERR Unknown command: LAST\r\n"},
                             {ListingOf(messages)}};
    // All TOP answers go in a single reply entry because the dialogue writes its TOPs as one batch
    // and reads the answers back to back.
    if (!topAnswers.empty()) replies.emplace_back(std::move(topAnswers));
    return replies;
}

// Everything one check leaves behind: Run's unread count, the new-mail list if one was built, each
// write to the channel, the channel's hiding switches and the log sink's lines.
struct CheckRun {
    std::optional<std::uint32_t> unread;
    std::optional<NewMailList> list;
    Strings sent;
    std::vector<std::pair<std::size_t, bool>> hidden;
    RecordingLogSink log;
};

// Runs one complete check against a fresh channel; seen and noticed carry over between calls, so
// calling this repeatedly models successive checks of one mailbox.
void Check(SeenMailStore& seen, NoticedMail* noticed, test::Replies replies, CheckRun& out) {
    ScriptedChannel channel(std::move(replies));
    std::atomic<int> stop{0};
    Timing timing;
    // 1 ms slices, 20 of them, keep any wait on the scripted channel short.
    timing.pollSliceMs = 1;
    timing.pollSlices = 20;
    PopCheckDialogue dialogue(channel, out.log, stop, timing);
    // The seen-mail store and the new-mail request are both set before Run, because Run decides
    // during the dialogue whether to send TOP.
    dialogue.UseSeenMail(&seen, kMailbox);
    dialogue.ReadNewMail(noticed);
    out.unread = dialogue.Run("alice", "pw");
    // Taken after Run ends; it is empty when no TOP was sent or when any header could not be read.
    out.list = dialogue.TakeNewMail();
    out.sent = channel.sent;
    out.hidden = channel.hiddenAt;
}

// The first check reads the headers of all the unread mail, the next ones only of mail that
// came since: newest first, all the TOPs in one batch, their answers hidden from the trace and
// their headers from the log.
TEST(PopNewMail, TopIsSentForNewUidsOnlyInOneBatch) {
    SeenMailStore seen("");
    NoticedMail noticed;
    CheckRun first;
    Check(seen, &noticed, NoLast(3, {kTaroTop + Top("two") + Top("one")}), first);
    EXPECT_EQ(first.unread, 3u);
    // user, pass, stat, last, uidl, the TOP batch and quit: seven writes, with the batch at index
    // 5.
    ASSERT_EQ(first.sent.size(), 7u);
    EXPECT_EQ(first.sent[5], "top 3 0\r\ntop 2 0\r\ntop 1 0\r\n");
    EXPECT_EQ(first.sent[6], "quit\r\n");
    // The channel records hiding switched on and then off, both at position 6.
    EXPECT_EQ(first.hidden, (std::vector<std::pair<std::size_t, bool>>{{6, true}, {6, false}}));
    ASSERT_TRUE(first.list);
    ASSERT_EQ(first.list->newest.size(), 3u);
    EXPECT_EQ(first.list->more, 0u);
    EXPECT_EQ(first.list->newest[0].sender.toStdString(), "山田太郎");
    EXPECT_EQ(first.list->newest[0].subject.toStdString(), "テストの件名");
    EXPECT_TRUE(first.list->newest[0].date.isValid());
    EXPECT_EQ(first.list->newest[1].subject.toStdString(), "two");
    EXPECT_EQ(first.list->newest[2].subject.toStdString(), "one");
    EXPECT_TRUE(first.log.has("top 3 0\r\n"));
    EXPECT_EQ(first.log.count("+OK\r\n"), 5);  // USER, the listing and the three TOPs
    // Neither addresses, encoded text, header names nor subjects may reach the log; only status
    // lines and the TOP commands themselves appear there.
    for (const char* text : {"taro@example.jp", "bob@", "GyRC", "Subject", "two"}) {
        EXPECT_FALSE(first.log.mentions(text)) << text;
    }

    CheckRun second;
    // m1 to m3 are seen now, so only message 4 is asked for, while the unread count still covers
    // all four.
    Check(seen, &noticed, NoLast(4, {Top("four")}), second);
    EXPECT_EQ(second.unread, 4u);
    EXPECT_EQ(second.sent.at(5), "top 4 0\r\n");
    ASSERT_TRUE(second.list);
    ASSERT_EQ(second.list->newest.size(), 1u);
    EXPECT_EQ(second.list->newest[0].subject.toStdString(), "four");

    // Nothing new: no TOP, no list.
    CheckRun third;
    Check(seen, &noticed, NoLast(4), third);
    EXPECT_EQ(third.unread, 4u);
    EXPECT_EQ(third.sent.back(), "quit\r\n");
    // user, pass, stat, last, uidl and quit: six writes, with no TOP batch between uidl and quit.
    EXPECT_EQ(third.sent.size(), 6u);
    EXPECT_FALSE(third.list);

    // Mail read in the reader is not new again; what comes after it is.
    seen.MarkRead();
    CheckRun fourth;
    Check(seen, &noticed, NoLast(5, {Top("five")}), fourth);
    EXPECT_EQ(fourth.unread, 1u);
    EXPECT_EQ(fourth.sent.at(5), "top 5 0\r\n");
}

// However many are new, one batch asks for the newest twenty; the rest are counted.
TEST(PopNewMail, TwentyFiveNewMailsGiveTwentyTopsInOneRound) {
    SeenMailStore seen("");
    NoticedMail noticed;
    std::string batch;
    std::vector<std::string> answers;
    // The expected batch runs from 25 down to 6, the twenty newest, each with its answer in the
    // same order.
    for (int n = 25; n >= 6; --n) {
        batch += "top " + std::to_string(n) + " 0\r\n";
        answers.push_back(Top("mail " + std::to_string(n)));
    }
    CheckRun run;
    Check(seen, &noticed, NoLast(25, answers), run);
    EXPECT_EQ(run.unread, 25u);
    ASSERT_EQ(run.sent.size(), 7u);
    EXPECT_EQ(run.sent[5], batch);
    ASSERT_TRUE(run.list);
    ASSERT_EQ(run.list->newest.size(), 20u);
    // The five older messages, 1 to 5, get no TOP and are only counted: 25 - 20 = 5.
    EXPECT_EQ(run.list->more, 5u);
    EXPECT_EQ(run.list->newest.front().subject.toStdString(), "mail 25");
    EXPECT_EQ(run.list->newest.back().subject.toStdString(), "mail 6");
}

// Where the headers cannot be had, the count is told alone.
TEST(PopNewMail, ARefusedOrBrokenTopLeavesTheCountAlone) {
    // logged is a line the log must hold; quit says whether the dialogue still ends with QUIT.
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        const char* logged;
        bool quit;
    } cases[] = {
        {"refused",
         {"-ERR Unknown command: TOP\r\n-ERR Unknown command: TOP\r\n"},
         "TOP COMMAND ERROR\r\n",
         true},
        {"second refused",
         {Top("two") + "-ERR no such message\r\n"},
         "TOP COMMAND ERROR\r\n",
         true},
        {"broken off",
         {Top("two") + "+OK\r\nSubject: on"},
         "ERROR     = -1\r\nLASTERROR = 11\r\n",
         false},
    };
    // Each case gets a fresh store, so both messages are new every time and two TOPs are sent.
    for (const auto& c : cases) {
        SeenMailStore seen("");
        NoticedMail noticed;
        CheckRun run;
        Check(seen, &noticed, NoLast(2, c.answers), run);
        EXPECT_EQ(run.unread, 2u) << c.name;
        // One missing header set is enough to drop the whole list, as the second-refused case
        // shows, where the first TOP did succeed.
        EXPECT_FALSE(run.list) << c.name;
        EXPECT_TRUE(run.log.has(c.logged)) << c.name;
        // In the broken-off case the script runs out in the middle of the second answer, so the
        // dialogue stops on an error without sending QUIT.
        EXPECT_EQ(run.sent.back() == "quit\r\n", c.quit) << c.name;
        EXPECT_FALSE(run.log.mentions("Subject")) << c.name;
    }
}

// A server that answers LAST is asked nothing more, headers or not.
TEST(PopNewMail, TheLastRoadSendsNoTop) {
    SeenMailStore seen("");
    NoticedMail noticed;
    CheckRun run;
    // The PASS reply already states 3 messages, so no STAT is sent, and LAST answering 1 gives 3 -
    // 1 = 2 unread.
    Check(seen, &noticed,
          {{kReady}, {"+OK\r\n"}, {"+OK alice has 3 messages (99 octets)\r\n"}, {"+OK 1\r\n"}},
          run);
    EXPECT_EQ(run.unread, 2u);
    EXPECT_EQ(run.sent, (Strings{"user alice\r\n", "pass pw\r\n", "last\r\n", "quit\r\n"}));
    EXPECT_FALSE(run.list);
    // No TOP was sent, so the trace was never hidden.
    EXPECT_TRUE(run.hidden.empty());
}

// A TOP answer read in every split: unstuffed, ended at ".", what follows left for the next.
TEST(MultiLineReply, ReadsOneReplyInAnyPieces) {
    // The body lines include a byte-stuffed "..dotted". After the terminating dot line, a bare-LF
    // line and a second reply follow, which must stay unread.
    const std::string wire =
        "+OK top follows\r\nSubject: a\r\n..dotted\r\n.\r\nbare\n\r\n.\r\n-ERR next";
    const std::string body = "Subject: a\r\n.dotted\r\n";
    // Every cut from 0 (everything in the second piece) to wire.size() (everything in the first),
    // so each byte boundary is tried.
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        pop3::MultiLineReply reply;
        std::size_t used = reply.Feed(std::string_view(wire).substr(0, cut));
        // The second piece is fed only when the first did not finish the reply; Feed returns how
        // many bytes it took.
        if (!reply.Finished()) used += reply.Feed(std::string_view(wire).substr(cut));
        ASSERT_EQ(reply.CurrentState(), pop3::MultiLineReply::State::Done) << cut;
        EXPECT_EQ(reply.StatusLine(), "+OK top follows") << cut;
        EXPECT_EQ(reply.Body(), body) << cut;
        // used stops right after the first ".\r\n", so whatever follows is left for the next
        // reply.
        EXPECT_EQ(wire.substr(used), "bare\n\r\n.\r\n-ERR next") << cut;
    }
    pop3::MultiLineReply bare;
    // Lines ended by a bare LF are accepted, and the body is stored with CRLF endings.
    bare.Feed("+OK\nx\n.\n");
    EXPECT_EQ(bare.CurrentState(), pop3::MultiLineReply::State::Done);
    EXPECT_EQ(bare.Body(), "x\r\n");
    pop3::MultiLineReply refused;
    // 9 is the length of "-ERR no\r\n": a refusal takes its status line only and leaves "+OK"
    // unread.
    EXPECT_EQ(refused.Feed("-ERR no\r\n+OK"), 9u);
    EXPECT_EQ(refused.CurrentState(), pop3::MultiLineReply::State::Refused);
}

TEST(MultiLineReply, KeepsWhatIsShownAndRefusesWithoutEnd) {
    pop3::MultiLineReply big;
    const std::string line(1000, 'x');
    big.Feed("+OK\r\n");
    // 100 lines of 1002 bytes each, about 100200 bytes, fed after the status line.
    for (int i = 0; i < 100; ++i) big.Feed(line + "\r\n");
    big.Feed(".\r\n");
    EXPECT_EQ(big.CurrentState(), pop3::MultiLineReply::State::Done);
    EXPECT_LE(big.Body().size(), pop3::MultiLineReply::kMaxKept);
    // The lower bound lets the kept body stop one whole line (1000 bytes plus CRLF) short of
    // kMaxKept.
    EXPECT_GE(big.Body().size(), pop3::MultiLineReply::kMaxKept - 1002);

    pop3::MultiLineReply endless;
    endless.Feed("+OK\r\n");
    const std::string chunk(64 * 1024, 'y');
    // Up to 20 chunks of 64 KiB (1280 KiB) with no terminator; feeding stops as soon as the reply
    // finishes.
    for (int i = 0; i < 20 && !endless.Finished(); ++i) endless.Feed(chunk);
    EXPECT_EQ(endless.CurrentState(), pop3::MultiLineReply::State::TooLong);
}

}  // namespace
}  // namespace kestrel
