/*
 * Checks the NNTP reply helpers and the reply reader. The helper tests cover the greeting test,
 * reading a GROUP reply for the group that was asked, deciding whether a group has news past a
 * stored number, 64-bit number parsing and building the GROUP command. The reader tests run
 * NntpReplyReader over a test::ScriptedChannel that hands out bytes in fixed chunks. They check
 * what successive Read calls return, how a reply cut by the wait or by the reply area is reported,
 * and how a stop flag and an empty channel end a read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "news/NntpReply.h"
#include "news/NntpReplyReader.h"
#include "tests/fakes/ScriptedChannel.h"
#include "tests/news/NewsTestSupport.h"

namespace kestrel {
namespace {

// Only a reply starting with 200 or 201 is ready, and the bare "200" shows that no text or line
// end is needed. The refused rows show that 202, a two-digit prefix, an empty reply, an error code
// and a leading blank each fail.
TEST(NntpReply, A200Or201GreetingIsReady) {
    EXPECT_TRUE(nntp::IsReady("200 news.example InterNetNews NNRP server ready\r\n"));
    EXPECT_TRUE(nntp::IsReady("200"));
    EXPECT_TRUE(nntp::IsReady("201 news.example ready (no posting)\r\n"));
    for (const char* refused : {"202 x\r\n", "20", "", "400 go away\r\n", " 200 x"}) {
        EXPECT_FALSE(nntp::IsReady(refused)) << refused;
    }
}

TEST(NntpReply, AGroupReplyIsReadForTheGroupAsked) {
    using Kind = nntp::GroupReply::Kind;
    // Numbers are given only for Range rows. The Unreadable rows cover a high one past INT64_MAX,
    // a sign, letters before or after the digits, a backquote in place of a blank, and too few
    // fields.
    const struct {
        const char* reply;
        Kind kind;
        std::int64_t count, low, high;
    } cases[] = {
        {"211 10 20 120 fj.a\r\n", Kind::Range, 10, 20, 120},
        {"211 10 20 100 fj.a", Kind::Range, 10, 20, 100},
        {"211 0 0 0 fj.a\r\n", Kind::Range, 0, 0, 0},
        {"211  10   20\t 120 fj.a\r\n", Kind::Range, 10, 20, 120},  // runs of blanks
        {"211 10 20 120\r\n", Kind::Range, 10, 20, 120},            // no group name
        {"211 10 20 120 FJ.A\r\n", Kind::Range, 10, 20, 120},       // the name in other case
        {"211 10 20 120 fj.a and more\r\n", Kind::Range, 10, 20, 120},
        {"211 10 3000000001 3000000010 fj.a\r\n", Kind::Range, 10, 3000000001, 3000000010},
        {"211 1 1 9223372036854775807 fj.a\r\n", Kind::Range, 1, 1, INT64_MAX},
        {"411 no such group\r\n", Kind::Refused, 0, 0, 0},
        {"480 authentication required\r\n", Kind::Refused, 0, 0, 0},
        {"502 no permission\r\n", Kind::Refused, 0, 0, 0},
        {"211 1 1 9223372036854775808 fj.a\r\n", Kind::Unreadable, 0, 0, 0},  // past 63 bits
        {"211 1 1 99999999999999999999 fj.a\r\n", Kind::Unreadable, 0, 0, 0},
        {"211 1 1 -7 fj.a\r\n", Kind::Unreadable, 0, 0, 0},
        {"211 1 1 x9 fj.a\r\n", Kind::Unreadable, 0, 0, 0},
        {"211 1 1 12abc fj.a\r\n", Kind::Unreadable, 0, 0, 0},
        {"211 10 20`120 fj.a\r\n", Kind::Unreadable, 0, 0, 0},
        {"211 10 20\r\n", Kind::Unreadable, 0, 0, 0},
        {"211", Kind::Unreadable, 0, 0, 0},
        // No answer to the GROUP for fj.a: another group's numbers, another command's reply,
        // a doubled greeting, a stray line.
        {"211 10 20 120 fj.b\r\n", Kind::NoAnswer, 0, 0, 0},
        {"211 10 20 120 fj.ab\r\n", Kind::NoAnswer, 0, 0, 0},
        {"200 and hello again\r\n", Kind::NoAnswer, 0, 0, 0},
        {"212 10 20 120 fj.a\r\n", Kind::NoAnswer, 0, 0, 0},
        {"2110 10 20 120 fj.a\r\n", Kind::NoAnswer, 0, 0, 0},
        {"hello there\r\n", Kind::NoAnswer, 0, 0, 0},
        {"1\r\n", Kind::NoAnswer, 0, 0, 0},
        {"\r\n", Kind::NoAnswer, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The group asked is always fj.a. So fj.b and fj.ab show that the name must match in full,
        // FJ.A shows that case is ignored, and a reply with no name is still taken.
        const auto reply = nntp::ReadGroupReply(c.reply, "fj.a");
        EXPECT_EQ(reply.kind, c.kind) << c.reply;
        // Numbers only with a range, none half-read from a reply that is not one.
        EXPECT_EQ(reply.count, c.count) << c.reply;
        EXPECT_EQ(reply.low, c.low) << c.reply;
        EXPECT_EQ(reply.high, c.high) << c.reply;
    }
}

TEST(NntpReply, OnlyAGroupWithArticlesPastTheLastOneHasNews) {
    // There is news only when high exceeds the stored last and the range is not empty. A zero
    // count or high below low gives no news even past last. For example, 211 10 20 120 against 100
    // gives news, and against 120 gives none. Refused and unreadable replies never have news.
    const struct {
        const char* reply;
        std::int64_t last;
        bool news;
    } cases[] = {
        {"211 10 20 120 fj.a", 100, true},
        {"211 10 20 120 fj.a", 120, false},
        {"211 10 20 120 fj.a", -5, true},
        {"211 0 10 9 fj.a", 5, false},   // empty, high below low
        {"211 0 10 20 fj.a", 5, false},  // empty by its count
        {"211 3 10 9 fj.a", 5, false},   // high below low whatever the count
        {"211 10 3000000001 3000000010 fj.a", 3000000005, true},
        {"211 10 3000000001 3000000010 fj.a", 3000000010, false},
        {"411 no such group", -1, false},
        {"211 1 1 x fj.a", -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nntp::HasNewArticles(nntp::ReadGroupReply(c.reply, "fj.a"), c.last), c.news)
            << c.reply << " against " << c.last;
    }
}

// Leading blanks and a sign are taken, and reading stops at the first non-digit, so "12:34" gives
// 12. Text with no digits gives 0. Only a value outside the int64 range gives nullopt, so any run
// of leading zeros before 17 still reads as 17.
TEST(NntpReply, NumbersReadAsTheCLibraryReadsThemIn64Bits) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"1234", 1234},
        {"  42", 42},
        {"+5", 5},
        {"-5", -5},
        {"12:34", 12},
        {"abc", 0},
        {"- 5", 0},
        {"2147483648", 2147483648LL},
        {"3000000010", 3000000010LL},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"000000000000000000000000000017", 17},
        {"184467440737095516161844674407370955161", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nntp::ParseNumber(c.text), c.value) << c.text;
    }
}

TEST(NntpReply, GroupCommandRefusesLineBreaks) {
    // The "unchanged" start value shows that a refused name leaves the output string untouched.
    std::string command = "unchanged";
    EXPECT_TRUE(nntp::BuildGroupCommand("fj.news.misc", command));
    EXPECT_EQ(command, "group fj.news.misc\r\n");
    for (const std::string& name :
         {std::string("fj.a\rquit"), std::string("fj.a\nquit"), std::string("fj.a\0x", 6)}) {
        command = "unchanged";
        EXPECT_FALSE(nntp::BuildGroupCommand(name, command));
        EXPECT_EQ(command, "unchanged");
    }
}

// The reader over a channel that hands out the bytes in the given chunks.
struct ReadCase {
    std::vector<std::string> chunks;
    std::vector<std::string> replies;  // what successive reads give
};

// One reader and one channel serve all count reads, so bytes left over from one read feed the
// next. Any outcome other than Reply is recorded as "<nothing>". pollSlices of 3 limits each
// read's wait.
std::vector<std::string> ReadAll(const std::vector<std::string>& chunks, std::size_t count) {
    test::ScriptedChannel channel({chunks});
    NntpReplyReader reader;
    std::atomic<int> closing{0};
    Timing timing;
    timing.pollSlices = 3;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        const auto result = reader.Read(channel, closing, timing);
        out.push_back(result.outcome == NntpReplyReader::Outcome::Reply ? std::string(reader.Text())
                                                                        : "<nothing>");
    }
    return out;
}

TEST(NntpReplyReader, AReplySplitAtEveryByteReadsTheSame) {
    const std::string bytes = "200 ready\r\n211 10 20 120 fj.a\r\n";
    // Every pair of cuts, including empty chunks, splits the 31 bytes three ways, which is 528
    // splits. Each split must give the same two replies, and then nothing.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= bytes.size(); ++cut2) {
            const std::vector<std::string> chunks = {
                bytes.substr(0, cut), bytes.substr(cut, cut2 - cut), bytes.substr(cut2)};
            EXPECT_EQ(
                ReadAll(chunks, 3),
                (std::vector<std::string>{"200 ready\r\n", "211 10 20 120 fj.a\r\n", "<nothing>"}))
                << cut << "/" << cut2;
        }
    }
}

TEST(NntpReplyReader, EdgesOfTheReplyArea) {
    // At 3,000 bytes this line is longer than the reply area. The first case keeps its first 1,023
    // bytes, drops the rest up to its line end, and then reads the following 411 reply whole.
    const std::string longLine = "211 1 2 3 " + std::string(3000, 'x') + "\r\n";
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> replies;
    } cases[] = {
        {"a reply of 1,024 bytes and more is cut to the area and the next one is whole",
         {longLine.substr(0, 1500), longLine.substr(1500) + "411 x\r\n"},
         {longLine.substr(0, 1023), "411 x\r\n"}},
        {"a line without its line end is taken when the wait runs out",
         {"41"},
         {"41", "<nothing>"}},
        {"the rest of a line taken when the wait ran out is no reply of its own",
         {"4", "1", " ", "x", "\r\n", "200 ok\r\n"},
         {"41 ", "200 ok\r\n"}},
        {"a bare line end is a reply of two bytes", {"\r\n"}, {"\r\n"}},
        {"a lone LF ends a line", {"200 ok\n211 1 1 1 g\n"}, {"200 ok\n", "211 1 1 1 g\n"}},
        {"nothing at all", {}, {"<nothing>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadAll(c.chunks, c.replies.size()), c.replies) << c.name;
    }
}

// timedOut is set only when the wait ran out before a line end. A long line cut to the area but
// closed by its line end is not marked.
TEST(NntpReplyReader, AReplyCutByTheWaitIsMarked) {
    const struct {
        std::vector<std::string> chunks;
        bool timedOut;
    } cases[] = {
        {{"211 1 1 1 fj.a\r\n"}, false},
        {{"211 1 1 1 fj.a"}, true},
        {{"211 1 1 " + std::string(3000, '1'), "\r\n"}, false},  // cut to the area, but whole
        {{"211 1 1 " + std::string(3000, '1')}, true},
    };
    for (const auto& c : cases) {
        test::ScriptedChannel channel({c.chunks});
        NntpReplyReader reader;
        std::atomic<int> closing{0};
        Timing timing;
        timing.pollSlices = 10;  // time for the long line's reads
        const auto result = reader.Read(channel, closing, timing);
        EXPECT_EQ(result.outcome, NntpReplyReader::Outcome::Reply) << c.chunks.front();
        EXPECT_EQ(result.timedOut, c.timedOut) << c.chunks.front();
    }
}

TEST(NntpReplyReader, AStopIsSeenBeforeTheNextSlice) {
    test::ScriptedChannel channel({});
    NntpReplyReader reader;
    // closing is already nonzero, so Read returns Stopped before it waits on the channel even
    // once.
    std::atomic<int> closing{1};
    const auto result = reader.Read(channel, closing, Timing{});
    EXPECT_EQ(result.outcome, NntpReplyReader::Outcome::Stopped);
    EXPECT_EQ(channel.waits, 0);
}

TEST(NntpReplyReader, NothingReportsTheLastReadAndTheError) {
    test::ScriptedChannel channel({});
    NntpReplyReader reader;
    std::atomic<int> closing{0};
    Timing timing;
    // With slices of 0 ms the whole slice budget runs out at once. With no bytes at all, the
    // result carries the channel's last read and its would-block error.
    timing.pollSliceMs = 0;
    const auto result = reader.Read(channel, closing, timing);
    EXPECT_EQ(result.outcome, NntpReplyReader::Outcome::Nothing);
    EXPECT_EQ(channel.waits, 100);  // the described budget: 100 slices
    EXPECT_EQ(result.lastRead, -1);
    EXPECT_EQ(result.lastError, test::ScriptedChannel::kWouldBlock);
}

}  // namespace
}  // namespace kestrel
