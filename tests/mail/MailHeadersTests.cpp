/*
 * Tests DecodeMailHeaders, which reads a raw header block into a MailHeaders of sender, subject
 * and date. It also tests OneLineText, which flattens and cuts text for one-line display, and
 * SubjectForLog, which escapes a subject for the CP932 log. The decoding cases cover encoded words
 * in several Japanese charsets, raw 8-bit text, folding, address forms, date offsets, length caps
 * and concurrent first use. U turns UTF-8 literals into QStrings for the expectations.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "mail/MailHeaders.h"
#include "res/Cp932.h"

// Failures show the text itself rather than the bytes of each QChar.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kestrel {
namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Checks run on worker threads of their own; this test comes first so that the first decode of the
// process happens on four of them at once.
TEST(MailHeaders, ThreadsDecodeAtOnce) {
    // One encoded display name inside quotes and one raw 8-bit subject, so both decoding paths run
    // on every thread.
    const std::string block =
        "From: \"=?iso-2022-jp?b?GyRCTmtMWjBsTzobKEI=?=\" <suzuki@example.jp>\r\n"
        "Subject: \x8e\xd0\x93\xe0\x95\xf1\r\n"
        "Date: Mon, 1 Apr 2024 10:00:00 +0900\r\n";
    // Each counter is written only by its own thread and read after all joins, so no locking is
    // needed.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const MailHeaders h = DecodeMailHeaders(block);
                if (h.sender != U("鈴木一郎") || h.subject != U("社内報") || !h.date.isValid()) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// The encoded words below were made with python3's email.header (Header(text, charset).encode()),
// and the raw 8-bit bytes with str.encode(charset); each decodes back to its expected text there.
// The split word was cut by hand from the UTF-8 bytes of 日本語の件名 (the third character's
// first byte in one word, its other two in the next), as some mailers send it.
TEST(MailHeaders, JapaneseFieldsAreDecodedAsMailersWriteThem) {
    // An empty expected sender or subject means the block lacks that field or it decodes to
    // nothing.
    struct Case {
        const char* name;
        std::string block;
        const char* sender;
        const char* subject;
    } cases[] = {
        {"ISO-2022-JP subject",
         "Subject: =?iso-2022-jp?b?GyRCMnE1RCRONUQ7dk8/JEskRCQkJEYbKEI=?=\r\n", "",
         "会議の議事録について"},
        {"UTF-8 display name", "From: =?utf-8?b?5bGx55Sw5aSq6YOO?= <yamada@example.jp>\r\n",
         "山田太郎", ""},
        {"CP932 words", "Subject: =?cp932?b?h0CU1ILMjpGXvw==?=\r\n", "", "①番の資料"},
        {"CP932 labelled Shift_JIS", "Subject: =?Shift_JIS?B?h0CU1ILMjpGXvw==?=\r\n", "",
         "①番の資料"},
        {"EUC-JP quoted-printable", "Subject: =?euc-jp?q?=A4=AA=C3=CE=A4=E9=A4=BB?=\r\n", "",
         "お知らせ"},
        {"folded over three lines",
         "Subject: =?iso-2022-jp?b?GyRCTWg9NSROQkckQTlnJG8kOyRORnxEeEQ0GyhC?=\r\n"
         " =?iso-2022-jp?b?GyRCQDAkSyREJCQkRiROJCo0aiQkJEgzTkcnGyhC?=\r\n"
         "\t=?iso-2022-jp?b?GyRCO3Y5YBsoQg==?=\r\n",
         "", "来週の打ち合わせの日程調整についてのお願いと確認事項"},
        {"character split over base64 words",
         "Subject: =?utf-8?b?5pel5pys6A==?=\r\n =?utf-8?b?qp7jga7ku7blkI0=?=\r\n", "",
         "日本語の件名"},
        {"character split over Q words",
         "Subject: =?utf-8?q?=E6=97=A5=E6=9C=AC=E8?=\r\n =?utf-8?q?=AA=9E?=\r\n", "", "日本語"},
        {"raw Shift_JIS",
         "Subject: \x8e\xd0\x93\xe0\x95\xf1\x82\xcc\x82\xa8\x92m\x82\xe7\x82\xb9\r\n", "",
         "社内報のお知らせ"},
        {"raw EUC-JP", "Subject: \xa4\xaa\xc3\xce\xa4\xe9\xa4\xbb\r\n", "", "お知らせ"},
        {"raw UTF-8", "Subject: 表示テスト\r\n", "", "表示テスト"},
        {"raw Shift_JIS display name", "From: \x8eR\x93\x63 <yamada@example.jp>\r\n", "山田", ""},
        {"encoded word inside quotes",
         "From: \"=?iso-2022-jp?b?GyRCTmtMWjBsTzobKEI=?=\" <suzuki@example.jp>\r\n", "鈴木一郎",
         ""},
        {"words with no space between", "Subject: =?utf-8?b?6YCx5aCx?==?utf-8?b?5o+Q5Ye6?=\r\n", "",
         "週報提出"},
        {"plain and encoded text together", "Subject: Re: [all] =?utf-8?b?6YCx5aCx?= 2024\r\n", "",
         "Re: [all] 週報 2024"},
        {"bare address", "From: taro@example.jp\r\n", "taro@example.jp", ""},
        {"address in brackets only", "From: <taro@example.jp>\r\n", "taro@example.jp", ""},
        {"quoted name", "From: \"Yamada, Taro\" <taro@example.jp>\r\n", "Yamada, Taro", ""},
        {"name without address", "From: =?utf-8?b?5bGx55Sw5aSq6YOO?=\r\n", "山田太郎", ""},
        {"first of a group", "From: team: hanako@example.jp, taro@example.jp;\r\n",
         "hanako@example.jp", ""},
        {"empty fields", "From:\r\nSubject:\r\n", "", ""},
        {"no fields at all", "Received: from a by b\r\n", "", ""},
        {"unknown encoding left as written", "Subject: =?utf-8?x?abc?=\r\n", "", "=?utf-8?x?abc?="},
        {"unterminated word left as written", "Subject: =?utf-8?b?5pel5pys\r\n", "",
         "=?utf-8?b?5pel5pys"},
        {"control and direction characters",
         "Subject: =?utf-8?b?6KuL5rGC5pu44oCuZmRwLmV4ZQ0KQmNjOiB4G1szMW3igKhlbmTChSHigaY=?=\r\n",
         "", "請求書 fdp.exe Bcc: x [31m end !"},
        {"bare LF line ends, names in any case",
         "SUBJECT: =?utf-8?b?6YCx5aCx?=\nfrom: taro@example.jp\n", "taro@example.jp", "週報"},
        {"the first of a repeated field counts",
         "Subject: =?utf-8?b?6YCx5aCx?=\r\nSubject: second\r\n", "", "週報"},
        {"the body is not read", "X-Mailer: x\r\n\r\nSubject: in the body\r\n", "", ""},
        {"a NUL does not end the field", std::string("Subject: a\0b\r\n", 14), "", "a b"},
        {"unfolding keeps the space that began the line", "Subject: weekly\r\n report\r\n", "",
         "weekly report"},
    };
    for (const auto& c : cases) {
        const MailHeaders headers = DecodeMailHeaders(c.block);
        EXPECT_EQ(headers.sender, U(c.sender)) << c.name;
        EXPECT_EQ(headers.subject, U(c.subject)) << c.name;
    }
}

// 10:00 at +0900 is 01:00 UTC. The decoded date keeps the +0900 offset as 32400 seconds.
TEST(MailHeaders, DatesAreReadWithTheirOffset) {
    const MailHeaders jst =
        DecodeMailHeaders("Date: Mon, 1 Apr 2024 10:00:00 +0900 (JST)\r\nSubject: x\r\n");
    ASSERT_TRUE(jst.date.isValid());
    EXPECT_EQ(jst.date, QDateTime(QDate(2024, 4, 1), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(jst.date.offsetFromUtc(), 9 * 3600);

    // The time is on a folded continuation line. 09:55:06 at -0600 becomes 15:55:06 UTC.
    const MailHeaders folded = DecodeMailHeaders("Date: Fri, 21 Nov 1997\r\n 09:55:06 -0600\r\n");
    EXPECT_EQ(folded.date, QDateTime(QDate(1997, 11, 21), QTime(15, 55, 6), Qt::UTC));

    // Impossible fields, free text, an empty field or no Date at all each give an invalid date.
    for (const char* broken : {"Date: Mon, 32 Foo 2024 99:99:99 +9999\r\n", "Date: not a date\r\n",
                               "Date:\r\n", "Subject: no date\r\n"}) {
        EXPECT_FALSE(DecodeMailHeaders(broken).date.isValid()) << broken;
    }
}

TEST(MailHeaders, LongFieldsAreCutBetweenCharacters) {
    // Kanji, then characters outside the BMP, whose two halves must stay together.
    std::string kanji = "Subject: ";
    // 1500 BMP characters are cut to exactly kMaxShownField.
    for (int i = 0; i < 1500; ++i) kanji += "件";
    const QString cutKanji = DecodeMailHeaders(kanji).subject;
    EXPECT_EQ(cutKanji.size(), kMaxShownField);
    EXPECT_TRUE(cutKanji.startsWith(U("件件件")));

    std::string emoji = "Subject: a";
    // Each emoji takes two UTF-16 units. The cut may stop one short of kMaxShownField so that no
    // pair is split, and the last character must be a whole U+1F600.
    for (int i = 0; i < 800; ++i) emoji += "😀";
    const QString cutEmoji = DecodeMailHeaders(emoji).subject;
    EXPECT_LE(cutEmoji.size(), kMaxShownField);
    EXPECT_GE(cutEmoji.size(), kMaxShownField - 1);
    EXPECT_FALSE(cutEmoji.back().isHighSurrogate());
    EXPECT_EQ(cutEmoji.toUcs4().back(), 0x1F600u);

    // A field that begins beyond the part of the block that is read is not there.
    const std::string late =
        "X-Filler: " + std::string(kMaxHeaderBlock, 'x') + "\r\nSubject: late\r\n";
    EXPECT_TRUE(DecodeMailHeaders(late).subject.isEmpty());
}

// Edge runs are trimmed, and inner runs of whitespace become one space. The ideographic space is
// kept. Direction marks, line and paragraph separators, NEL, DEL and ESC become spaces. A cut
// drops a trailing space, and max 0 gives an empty string.
TEST(MailHeaders, OneLineTextKeepsTextAndDropsWhatBreaksTheLine) {
    struct Case {
        QString in;
        qsizetype max;
        QString out;
    } cases[] = {
        {U("  週報\t\r\n  提出  "), 100, U("週報 提出")},
        {U("全角\u3000スペース"), 100, U("全角\u3000スペース")},
        {U("a\u202eb\u2066c\u200fd\u061ce"), 100, U("a b c d e")},
        {U("a\u2028b\u2029c\u0085d\u007fe\u001bf"), 100, U("a b c d e f")},
        // The accent stays with its letter, or both go.
        {U("abe\u0301"), 3, U("ab")},
        {U("abe\u0301"), 4, U("abe\u0301")},
        {U("ab cd"), 3, U("ab")},
        {U("anything"), 0, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OneLineText(c.in, c.max), c.out) << c.in.toStdString();
    }
}

TEST(MailHeaders, SubjectsForTheLogAreEscaped) {
    struct Case {
        QString subject;
        const char* logged;  // UTF-8 here; the log gets CP932
    } cases[] = {
        {U("会議の議事録"), "会議の議事録"},
        {U("C:\\tmp"), "C:\\\\tmp"},
        {U("a\r\nb\x1b[31m"), "a\\x0d\\x0ab\\x1b[31m"},
        {U("x\u0085y\u202e\u2028"), "x\\x85y\\u202e\\u2028"},
        {U("tag\U000E0001"), "tag\\U000e0001"},
        {U("絵文字😀"), "絵文字〓"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubjectForLog(c.subject), utf8ToCp932(c.logged)) << c.logged;
    }
}

}  // namespace
}  // namespace kestrel
