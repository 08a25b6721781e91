/*
 * Tests the trace-log helpers. ShapeLogLine turns a message and a time into one stamped line
 * ending in CR LF, and AppendLogLine adds such lines to a file, rotating it at a size limit.
 * SetTraceEnabled decides whether WriteTrace and OnWriteLog reach the socket log and the event log
 * at all, and FlushLogs writes out what they queued. TraceLogTest's SetUp flushes first and then
 * deletes both log files and a test file, so each test starts with none of them; TearDown turns
 * tracing off again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "net/TraceLog.h"

namespace kestrel {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// F_OK asks only whether the path exists, not whether it can be read or written.
bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Flushing before removing keeps lines still queued by an earlier test from reaching the
        // files after they are deleted.
        FlushLogs();
        std::remove(EventLogPath().c_str());
        std::remove(SocketLogPath().c_str());
        std::remove(m_path.c_str());
    }
    void TearDown() override { SetTraceEnabled(false); }
    // The test file lies next to the event log, so it lands in the same directory.
    const std::string m_path = EventLogPath() + ".test";
};

// 2024-01-02 03:04:05 UTC, shown in UTC.
class ShapeLogLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty m_oldTz later means TZ was unset, so a TZ set to the empty string comes back
        // unset.
        if (const char* tz = std::getenv("TZ")) m_oldTz = tz;
        setenv("TZ", "UTC", 1);
        // tzset makes the C library read TZ again, so the fixed time is rendered in UTC whatever
        // the machine's zone is.
        tzset();
    }
    void TearDown() override {
        if (m_oldTz.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_oldTz.c_str(), 1);
        tzset();
    }
    static constexpr std::time_t kWhen = 1704164645;
    std::string m_oldTz;
};

TEST_F(ShapeLogLineTest, ShapesTheLine) {
    // The stamp is 16 characters: "MM/DD" (5), a space, "HH:MM:SS" (8) and two spaces.
    const std::string stamp = "01/02 03:04:05  ";
    const std::string x256(256, 'x');
    // The rules shown: an empty message becomes "--nothing--", the text is cut to 256 characters,
    // everything from the first blank line on is dropped, single inner line ends stay, and CR LF
    // is added only when the text does not already end with one.
    struct Case {
        std::string message;
        std::string line;
    } const cases[] = {
        {"", stamp + "--nothing--\r\n"},
        {"Popcheck Start!!", stamp + "Popcheck Start!!\r\n"},
        {std::string(300, 'x'), stamp + x256 + "\r\n"},
        {"pop3 socket connecting\r\n", stamp + "pop3 socket connecting\r\n"},
        {"a\r\n\r\nb", stamp + "a\r\n"},
        {"+OK\r\nline two\nthree", stamp + "+OK\r\nline two\nthree\r\n"},
        // The cut at 256 comes first: an empty line beyond it no longer counts.
        {x256 + "\r\n\r\nz", stamp + x256 + "\r\n"},
        // The cut may split a line end; the line still ends with one.
        {std::string(255, 'x') + "\r\n\r\n", stamp + std::string(255, 'x') + "\r\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShapeLogLine(c.message, kWhen), c.line) << c.message;
}

TEST_F(TraceLogTest, AppendsLinesToAPrivateFile) {
    ASSERT_TRUE(AppendLogLine(m_path, "first"));
    ASSERT_TRUE(AppendLogLine(m_path, ""));
    const std::string text = ReadAll(m_path);
    // 16 + "first" (5) + CR LF (2), then 16 + "--nothing--" (11) + CR LF (2): 52 bytes in all.
    ASSERT_EQ(text.size(), 16 + 5 + 2 + 16 + 11 + 2) << text;
    EXPECT_EQ(text.substr(16, 7), "first\r\n");
    // The second line starts at 23, the end of the first, and its message at 23 + 16 = 39.
    EXPECT_EQ(text.substr(23 + 16), "--nothing--\r\n");

    struct stat info {};
    ASSERT_EQ(::stat(m_path.c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner and nothing for anyone
    // else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceLogTest, ALogAboutToPassItsLimitMovesToOneOldFile) {
    const std::string old = m_path + kOldLogSuffix;
    std::remove(old.c_str());
    for (const char filler : {'a', 'b'}) {
        // kLogRotateBytes - 10 plus a 22-byte line (16 + "next" + CR LF) would pass the limit, so
        // the append moves the file to the old name first. The second round's 'b' file replaces
        // the 'a' one, leaving a single old file.
        std::ofstream(m_path, std::ios::binary) << std::string(kLogRotateBytes - 10, filler);
        ASSERT_TRUE(AppendLogLine(m_path, "next"));
        EXPECT_EQ(ReadAll(old), std::string(kLogRotateBytes - 10, filler));  // the older one goes
        const std::string text = ReadAll(m_path);
        EXPECT_EQ(text.size(), 16u + 6);
        EXPECT_EQ(text.substr(16), "next\r\n");
    }
    // A line that still fits stays in the file.
    std::ofstream(m_path, std::ios::binary) << std::string(kLogRotateBytes - 22, 'c');
    ASSERT_TRUE(AppendLogLine(m_path, "next"));
    EXPECT_EQ(ReadAll(m_path).size(), static_cast<std::size_t>(kLogRotateBytes));

    // Written on and on, the two files stay within the limit and lose only what is older.
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(AppendLogLine(m_path, std::string(250, 'x')));
    struct stat now {};
    struct stat before {};
    ASSERT_EQ(::stat(m_path.c_str(), &now), 0);
    ASSERT_EQ(::stat(old.c_str(), &before), 0);
    EXPECT_LE(now.st_size, kLogRotateBytes);
    EXPECT_LE(before.st_size, kLogRotateBytes);
    EXPECT_GT(before.st_size, kLogRotateBytes - 300);
    std::remove(old.c_str());
}

TEST_F(TraceLogTest, UnwritablePathFailsQuietly) {
    // A missing directory and an empty path both give false rather than throwing.
    EXPECT_FALSE(AppendLogLine("/nonexistent-kestrel-dir/x.log", "line"));
    EXPECT_FALSE(AppendLogLine("", "line"));
}

TEST_F(TraceLogTest, TracingOffTouchesNoFile) {
    SetTraceEnabled(false);
    WriteTrace("T [TCP Socket Close] socket = 00000000");
    OnWriteLog("Popcheck Start!!");
    ASSERT_TRUE(FlushLogs());
    EXPECT_FALSE(Exists(SocketLogPath()));
    EXPECT_FALSE(Exists(EventLogPath()));

    SetTraceEnabled(true);
    WriteTrace("socket line");
    OnWriteLog("event line");
    ASSERT_TRUE(FlushLogs());
    // The two spaces before the message are the end of the stamp; each message goes only to its
    // own log.
    EXPECT_NE(ReadAll(SocketLogPath()).find("  socket line\r\n"), std::string::npos);
    EXPECT_NE(ReadAll(EventLogPath()).find("  event line\r\n"), std::string::npos);
    EXPECT_EQ(ReadAll(SocketLogPath()).find("event line"), std::string::npos);
}

TEST_F(TraceLogTest, ConcurrentWritersLoseNoLine) {
    constexpr int kLines = 500;
    auto writer = [this](char tag) {
        for (int i = 0; i < kLines; ++i) {
            char message[32];
            // Each message is 20 characters: a tag, three digits and "-payload-payload". The first
            // four characters differ on every line, so each line can be told apart from the
            // others.
            std::snprintf(message, sizeof message, "%c%03d-payload-payload", tag, i);
            AppendLogLine(m_path, message);
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();

    std::istringstream lines(ReadAll(m_path));
    std::set<std::string> seen;
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
        // getline drops the LF, leaving 16 + 20 + CR. Any other length means two writers' bytes
        // were interleaved.
        ASSERT_EQ(line.size(), 16u + 20u + 1u) << "torn line: " << line;
        ASSERT_EQ(line.back(), '\r');
        seen.insert(line.substr(16, 4));
    }
    EXPECT_EQ(count, 2 * kLines);
    // 1000 distinct keys among 1000 lines means no line was lost or written twice.
    EXPECT_EQ(seen.size(), 2u * kLines);
}

}  // namespace
}  // namespace kestrel
