/*
 * Tests imap::ResponseReader, which accepts bytes in pieces of any size through Feed and hands
 * back whole responses from Next. Each response is split into kind, tag, number, keyword,
 * bracketed code, text and any literals. Once the reader breaks, it yields nothing more and Fault
 * names the cause. The helpers StatusUnseen, Capabilities and IsTemporaryRefusal read a parsed
 * Response. AppendQuoted builds quoted strings for commands, and ChatterGauge decides when
 * unrequested lines count as a flood.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "mail/ImapResponse.h"

namespace kestrel {
namespace {

using imap::Response;
using imap::ResponseReader;
using Kind = Response::Kind;

// Next returns empty both when input is incomplete and when the reader is broken, so this collects
// only the complete responses available now.
std::vector<Response> ReadAll(ResponseReader& reader) {
    std::vector<Response> out;
    while (auto r = reader.Next()) out.push_back(std::move(*r));
    return out;
}

// These cases show several rules. A lowercase status keyword comes out uppercase. Only a numeric
// untagged response has a number, up to the 32-bit maximum. A bare LF ends a line. A code missing
// its closing bracket stays in the text.
TEST(ImapResponse, LinesAreSplitIntoTheirParts) {
    struct Case {
        const char* bytes;
        Kind kind;
        const char* tag;
        std::optional<std::uint32_t> number;
        const char* keyword;
        const char* code;
        const char* text;
    } cases[] = {
        {"* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n",
         Kind::Untagged,
         "",
         {},
         "OK",
         "CAPABILITY IMAP4rev1 IDLE",
         "ready"},
        {"k1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n",
         Kind::Tagged,
         "k1",
         {},
         "NO",
         "AUTHENTICATIONFAILED",
         "Authentication failed."},
        {"k7 ok done\r\n", Kind::Tagged, "k7", {}, "OK", "", "done"},
        {"* 23 EXISTS\r\n", Kind::Untagged, "", 23u, "EXISTS", "", ""},
        {"* 4294967295 FETCH (FLAGS (\\Seen))\r\n", Kind::Untagged, "", 4294967295u, "FETCH", "",
         "(FLAGS (\\Seen))"},
        {"+ idling\r\n", Kind::Continuation, "", {}, "", "", "idling"},
        {"+\r\n", Kind::Continuation, "", {}, "", "", ""},
        {"* BYE [UNAVAILABLE] shutting down\n",
         Kind::Untagged,
         "",
         {},
         "BYE",
         "UNAVAILABLE",
         "shutting down"},
        // A code that never closes is text.
        {"* OK [ALERT broken\r\n", Kind::Untagged, "", {}, "OK", "", "[ALERT broken"},
    };
    for (const auto& c : cases) {
        ResponseReader reader;
        reader.Feed(c.bytes);
        auto all = ReadAll(reader);
        ASSERT_EQ(all.size(), 1u) << c.bytes;
        const Response& r = all[0];
        EXPECT_FALSE(reader.Broken()) << c.bytes;
        EXPECT_EQ(r.kind, c.kind) << c.bytes;
        EXPECT_EQ(r.tag, c.tag) << c.bytes;
        EXPECT_EQ(r.number, c.number) << c.bytes;
        EXPECT_EQ(r.keyword, c.keyword) << c.bytes;
        EXPECT_EQ(r.code, c.code) << c.bytes;
        EXPECT_EQ(r.text, c.text) << c.bytes;
    }
}

// The stream holds a literal, {5} followed by INBOX. cut1 takes every position and cut2 every
// seventh one from there. Each three-way split must give the same four responses with nothing left
// pending.
TEST(ImapResponse, TheSameResponsesComeOutHoweverTheStreamIsCut) {
    const std::string stream =
        "* OK ready\r\n"
        "* STATUS {5}\r\nINBOX (MESSAGES 9 UNSEEN 2)\r\n"
        "* 3 EXISTS\r\n"
        "k2 OK STATUS completed\r\n";
    for (std::size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (std::size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 7) {
            ResponseReader reader;
            reader.Feed(stream.substr(0, cut1));
            reader.Feed(stream.substr(cut1, cut2 - cut1));
            reader.Feed(stream.substr(cut2));
            const auto all = ReadAll(reader);
            ASSERT_EQ(all.size(), 4u) << cut1 << "/" << cut2;
            // The literal's bytes are kept in literals, and StatusUnseen reads the mailbox name
            // from them.
            EXPECT_EQ(all[1].literals, std::vector<std::string>{"INBOX"});
            EXPECT_EQ(imap::StatusUnseen(all[1], "INBOX"), 2u);
            EXPECT_EQ(all[2].number, 3u);
            EXPECT_EQ(all[3].tag, "k2");
            EXPECT_EQ(reader.Pending(), 0u);
        }
    }
}

// The {10} literal is only partly fed, so Next waits and the bytes stay pending.
TEST(ImapResponse, AHalfResponseWaitsForTheRest) {
    ResponseReader reader;
    reader.Feed("* STATUS {10}\r\nINB");
    EXPECT_FALSE(reader.Next());
    EXPECT_GT(reader.Pending(), 0u);
    // After this feed, "k1 OK" still lacks a line end, so the second Next is empty without the
    // reader breaking.
    reader.Feed("OX.Sent (UNSEEN 1)\r\nk1 OK");
    auto r = reader.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->literals, std::vector<std::string>{"INBOX.Sent"});
    EXPECT_EQ(imap::StatusUnseen(*r, "INBOX.Sent"), 1u);
    EXPECT_FALSE(reader.Next());
    EXPECT_FALSE(reader.Broken());
}

// A server's stream that no honest server sends ends the dialogue, and nothing is kept from
// the sizes it claims.
TEST(ImapResponse, BrokenStreamsBreakTheReaderForGood) {
    // "* OK " plus kMaxLine bytes is over the line limit, whether or not a line end follows.
    const std::string longLine = "* OK " + std::string(imap::kMaxLine, 'x');
    // Sizes too large for any integer count as over the cap rather than wrapping. The last case
    // stays under the cap with each literal, but their sum in one response passes the response
    // limit.
    struct Case {
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"* STATUS {65537}\r\n", "literal over the cap"},
        {"* STATUS {99999999999999999999999}\r\n", "literal over the cap"},
        {longLine, "line too long"},
        {longLine + "\r\n", "line too long"},
        {std::string("* OK a\0b\r\n", 10), "zero byte in a line"},
        {"\r\n", "no tag"},
        {"(k1) OK\r\n", "no tag"},
        {"k1\r\n", "no keyword"},
        {"k1 EXISTS\r\n", "tagged response without a status"},
        {"* 99999999999 EXISTS\r\n", "number out of range"},
        {"* OK\r\n" + std::string(5, 'x') + "* A {60000}\r\n" + std::string(60000, 'y') +
             "{60000}\r\n" + std::string(60000, 'y') + "{60000}\r\n" + std::string(60000, 'y') +
             "{60000}\r\n" + std::string(60000, 'y') + "{60000}\r\n",
         "response too long"},
    };
    for (const auto& c : cases) {
        ResponseReader reader;
        reader.Feed(c.bytes);
        ReadAll(reader);
        EXPECT_TRUE(reader.Broken()) << c.bytes.substr(0, 40);
        EXPECT_EQ(reader.Fault(), c.fault) << c.bytes.substr(0, 40);
        // A valid line fed after the break still yields nothing: a broken reader stays broken.
        reader.Feed("* OK fine\r\n");
        EXPECT_FALSE(reader.Next());
    }
}

// Capabilities come uppercased from either a CAPABILITY code or an untagged CAPABILITY line. A
// response with any other code gives no set at all.
TEST(ImapResponse, CapabilitiesComeFromTheListOrTheCode) {
    ResponseReader reader;
    reader.Feed(
        "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] hi\r\n"
        "* CAPABILITY imap4rev1 idle AUTH=PLAIN\r\n"
        "* OK [ALERT] no list here\r\n");
    const auto all = ReadAll(reader);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(imap::Capabilities(all[0]),
              (std::set<std::string>{"IMAP4REV1", "STARTTLS", "LOGINDISABLED"}));
    EXPECT_EQ(imap::Capabilities(all[1]),
              (std::set<std::string>{"IMAP4REV1", "IDLE", "AUTH=PLAIN"}));
    EXPECT_FALSE(imap::Capabilities(all[2]));
}

// The count is read only from an answer about the mailbox asked for, however its name is
// written: a server may answer for other mailboxes too, unasked.
TEST(ImapResponse, UnseenIsReadFromTheStatusListOfTheMailboxAskedFor) {
    // Only a well-formed STATUS whose mailbox matches gives a count. A missing, negative or
    // over-32-bit count, missing parentheses, an unclosed quote, another keyword or a tagged line
    // all give none. A literal marker with no following line names no mailbox.
    struct Case {
        const char* bytes;
        const char* mailbox;
        std::optional<std::uint32_t> unseen;
    } cases[] = {
        {"* STATUS INBOX (UNSEEN 4)\r\n", "INBOX", 4u},
        {"* STATUS \"INBOX\" (MESSAGES 10 unseen 0)\r\n", "INBOX", 0u},
        {"* STATUS inbox (UNSEEN 4)\r\n", "INBOX", 4u},
        {"* STATUS {5}\r\nInbox (UNSEEN 3)\r\n", "INBOX", 3u},
        {"* STATUS \"In \\\"x\\\" box\" (UNSEEN 7)\r\n", "In \"x\" box", 7u},
        {"* STATUS INBOX (MESSAGES 4)\r\n", "INBOX", {}},
        {"* STATUS INBOX (UNSEEN)\r\n", "INBOX", {}},
        {"* STATUS INBOX (UNSEEN -1)\r\n", "INBOX", {}},
        {"* STATUS INBOX (UNSEEN 99999999999)\r\n", "INBOX", {}},
        {"* STATUS INBOX UNSEEN 4\r\n", "INBOX", {}},
        {"* STATUS \"INBOX (UNSEEN 4)\r\n", "INBOX", {}},
        {"* LIST (UNSEEN 4)\r\n", "INBOX", {}},
        {"k1 OK (UNSEEN 4)\r\n", "INBOX", {}},
        // Other mailboxes, as an atom (modified UTF-7), quoted, or a literal.
        {"* STATUS &ZeVnLIqe- (UNSEEN 7)\r\n", "INBOX", {}},
        {"* STATUS \"INBOX.Sent\" (UNSEEN 7)\r\n", "INBOX", {}},
        {"* STATUS {10}\r\nINBOX.Sent (UNSEEN 7)\r\n", "INBOX", {}},
        {"* STATUS {7}\r\nINBOX x (UNSEEN 7)\r\n", "INBOX", {}},
        {"* STATUS INBOX2 (UNSEEN 7)\r\n", "INBOX", {}},
        {"* STATUS \"\" (UNSEEN 7)\r\n", "INBOX", {}},
        // Only INBOX is the same in any case.
        {"* STATUS archive (UNSEEN 7)\r\n", "Archive", {}},
        // A literal marker that is no literal names no mailbox.
        {"* STATUS {5} (UNSEEN 7)\r\n", "INBOX", {}},
    };
    for (const auto& c : cases) {
        ResponseReader reader;
        reader.Feed(c.bytes);
        auto r = reader.Next();
        ASSERT_TRUE(r) << c.bytes;
        EXPECT_EQ(imap::StatusUnseen(*r, c.mailbox), c.unseen) << c.bytes;
    }
}

// A few lines that change nothing keep a session alive; more than the limit within the window
// is a flood, however they are spread inside it.
TEST(ImapResponse, MoreLinesThanTheLimitWithinTheWindowAreAFlood) {
    using std::chrono::seconds;
    // The gauge allows three lines per minute. At 59 s a fourth line is a flood. At 60 s the line
    // from 0 s has left the window, so only three remain.
    struct Case {
        const char* name;
        std::vector<int> at;  // seconds, one line each
        bool flood;           // at the last line
    } cases[] = {
        {"at the limit", {0, 1, 2}, false},
        {"one too many at once", {0, 0, 0, 0}, true},
        {"one too many within the window", {0, 20, 40, 59}, true},
        {"spread over more than the window", {0, 20, 40, 60}, false},
        {"a steady keep-alive", {0, 30, 60, 90, 120, 150, 180}, false},
        {"a burst after a quiet hour", {0, 3600, 3601, 3602, 3603}, true},
    };
    for (const auto& c : cases) {
        imap::ChatterGauge gauge(3, std::chrono::minutes(1));
        const auto start = imap::ChatterGauge::Clock::time_point{};
        bool flood = false;
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            flood = gauge.Note(start + seconds(c.at[i]));
            // Every line but the last must be accepted, so the expectation applies only to the
            // final Note.
            if (i + 1 < c.at.size()) {
                EXPECT_FALSE(flood) << c.name << " at line " << i;
            }
        }
        EXPECT_EQ(flood, c.flood) << c.name;
    }
}

// UNAVAILABLE, INUSE and a lowercase limit code make a NO or BYE temporary. Other codes, no code,
// or an OK carrying INUSE do not.
TEST(ImapResponse, OnlyTheTemporaryCodesAreRefusalsForTheMoment) {
    struct Case {
        const char* bytes;
        bool temporary;
    } cases[] = {
        {"k1 NO [UNAVAILABLE] try later\r\n", true},
        {"k1 NO [INUSE] mailbox locked\r\n", true},
        {"k1 NO [limit] too many\r\n", true},
        {"* BYE [UNAVAILABLE] down\r\n", true},
        {"k1 NO [AUTHENTICATIONFAILED] wrong\r\n", false},
        {"k1 NO wrong\r\n", false},
        {"k1 OK [INUSE] odd but fine\r\n", false},
    };
    for (const auto& c : cases) {
        ResponseReader reader;
        reader.Feed(c.bytes);
        auto r = reader.Next();
        ASSERT_TRUE(r) << c.bytes;
        EXPECT_EQ(imap::IsTemporaryRefusal(*r), c.temporary) << c.bytes;
    }
}

// A double quote and a backslash are each escaped with a backslash. A refused input leaves the
// output exactly as it was.
TEST(ImapResponse, QuotingEscapesAndRefusesWhatNoQuotedStringHolds) {
    std::string out;
    EXPECT_TRUE(imap::AppendQuoted("a\"b\\c d", out));
    EXPECT_EQ(out, "\"a\\\"b\\\\c d\"");
    // CR, LF, NUL and high-bit bytes are each refused.
    for (std::string bad : {std::string("a\r\n"), std::string("a\nb"), std::string("a\0b", 3),
                            std::string("\x83\x41")}) {
        std::string untouched = "x";
        EXPECT_FALSE(imap::AppendQuoted(bad, untouched));
        EXPECT_EQ(untouched, "x");
    }
}

}  // namespace
}  // namespace kestrel
