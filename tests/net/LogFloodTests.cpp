// The logs under floods and planted names: lines waiting to be written stay bounded, what is
// dropped is counted in the log, the windows' thread is never held by the log, and a log's
// name that holds anything but a plain file is refused.
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/EventLog.h"
#include "net/LogWriter.h"
#include "net/TraceLog.h"
#include "platform/MessageEvent.h"
#include "platform/ProgramDir.h"
#include "res/Ids.h"
#include "tests/support/Deadline.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::SpinUntil;

std::string ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FloodText(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "* OK still here %07d", i);
    return text;
}

// What a flooded log holds: the numbers of the flood lines that got through, in file order,
// and the counts of the dropped-lines lines.
struct FloodLog {
    std::vector<int> kept;
    std::vector<unsigned long long> dropped;
    unsigned long long DroppedTotal() const {
        unsigned long long sum = 0;
        for (const auto n : dropped) sum += n;
        return sum;
    }
};

FloodLog ParseFlood(const std::string& text) {
    static const std::regex kept(
        "^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  \\* OK still here (\\d{7})\r$");
    static const std::regex dropped(
        "^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  --(\\d+) lines dropped--\r$");
    FloodLog log;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, kept)) {
            log.kept.push_back(std::stoi(m[1].str()));
        } else if (std::regex_match(line, m, dropped)) {
            log.dropped.push_back(std::stoull(m[1].str()));
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    return log;
}

bool Ascending(const std::vector<int>& numbers) {
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] <= numbers[i - 1]) return false;
    return true;
}

// The main frame as far as its log goes, and a window event to see when it comes through.
class FloodedFrame final : public QObject {
public:
    int linesHandled = 0;
    int linesBeforeWindowEvent = -1;

protected:
    void customEvent(QEvent* e) override {
        MessageEvent* m = asMessage(e);
        if (!m) return;
        if (HandleWriteLog(*m)) {
            ++linesHandled;
        } else if (m->message() == WM_SHOW_NOTICE) {
            linesBeforeWindowEvent = linesHandled;
        }
    }
};

class LogFloodTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
        std::remove(EventLogPath().c_str());
        std::remove(SocketLogPath().c_str());
        SetTraceEnabled(true);
    }
    void TearDown() override {
        SetTraceEnabled(false);
        FlushLogs(test::DeadlineMs(10000));
    }
};

// The windows' thread serves nothing while a worker posts a flood of lines. Afterwards a window
// event waits behind a bounded number of them, not behind the whole flood; the lines that got
// through are in the log in order, followed by one line that counts the rest.
TEST_F(LogFloodTest, AFloodOfPostedLinesWaitsBoundedAndTheRestIsCounted) {
    constexpr int kLines = 100000;
    FloodedFrame frame;
    PostingLogSink sink(&frame);
    std::size_t mostPosted = 0;
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            sink.PostLog(FloodText(i));
            mostPosted = std::max(mostPosted, sink.Posted());
        }
    });
    worker.join();
    EXPECT_LE(mostPosted, PostingLogSink::kMaxPosted);

    PostMessage(&frame, WM_SHOW_NOTICE);
    ASSERT_TRUE(SpinUntil([&] { return frame.linesBeforeWindowEvent >= 0; }, 10000));
    EXPECT_LE(frame.linesBeforeWindowEvent, static_cast<int>(PostingLogSink::kMaxPosted));
    ASSERT_TRUE(SpinUntil([&] { return sink.Posted() == 0; }));

    ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
    const FloodLog log = ParseFlood(ReadLog(EventLogPath()));
    EXPECT_FALSE(log.kept.empty());
    EXPECT_TRUE(Ascending(log.kept));
    ASSERT_EQ(log.dropped.size(), 1u);
    EXPECT_EQ(log.kept.size() + log.DroppedTotal(), static_cast<std::size_t>(kLines));

    // Once the flood is over, lines go through again.
    sink.PostLog("Popcheck Start!!\r\n");
    ASSERT_TRUE(SpinUntil([&] { return sink.Posted() == 0; }));
    ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
    EXPECT_TRUE(ReadLog(EventLogPath()).ends_with("  Popcheck Start!!\r\n"));
}

// A worker floods both logs for as long as it takes the windows' thread to see its timer tick
// many times and to have taken more lines than ever wait at once: neither the posted lines nor
// the writer's queue ever go past their bounds meanwhile.
TEST_F(LogFloodTest, TheWindowsThreadIsServedThroughAFlood) {
    FloodedFrame frame;
    PostingLogSink sink(&frame);
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::size_t mostPosted = 0;
    std::size_t mostQueued = 0;
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i) {
            sink.PostLog(FloodText(i));
            WriteTrace(FloodText(i));
            posted.store(i + 1);
            mostPosted = std::max(mostPosted, sink.Posted());
            mostQueued = std::max(mostQueued, LogWriter::Instance().QueuedBytes());
        }
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(2);
    const bool served = SpinUntil(
        [&] {
            return ticks >= 100 &&
                   posted.load() > 4 * static_cast<int>(PostingLogSink::kMaxPosted) &&
                   frame.linesHandled > static_cast<int>(PostingLogSink::kMaxPosted);
        },
        20000);
    stop = true;
    worker.join();
    EXPECT_TRUE(served) << ticks << " ticks, " << frame.linesHandled << " lines handled";
    EXPECT_LE(mostPosted, PostingLogSink::kMaxPosted);
    EXPECT_LE(mostQueued, LogWriter::kMaxQueuedBytes);

    // A flood this long may pass the logs' size limit, so what is in the current files is not
    // the whole of it: their lines are still whole and in order.
    ASSERT_TRUE(SpinUntil([&] { return sink.Posted() == 0; }));
    ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
    for (const std::string& path : {EventLogPath(), SocketLogPath()}) {
        const FloodLog log = ParseFlood(ReadLog(path));
        EXPECT_FALSE(log.kept.empty()) << path;
        EXPECT_TRUE(Ascending(log.kept)) << path;
        std::remove((path + kOldLogSuffix).c_str());
    }
}

// Another process holds the socket trace (a tool with a lock on it, a second copy of the
// program): the threads that trace go on at once, what waits stays within the writer's bound,
// and once the log is free again every line is either in it or counted there.
TEST_F(LogFloodTest, ALogHeldElsewhereHoldsNoThreadThatTraces) {
    const int held = ::open(SocketLogPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    constexpr int kLines = 50000;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::size_t mostQueued = 0;
    std::thread worker([&] {
        for (int i = 0; i < kLines && !stop.load(); ++i) {
            WriteTrace(FloodText(i));
            mostQueued = std::max(mostQueued, LogWriter::Instance().QueuedBytes());
        }
        done = true;
    });
    const bool finished = SpinUntil([&] { return done.load(); }, 5000);
    stop = true;
    worker.join();
    ::close(held);  // frees the lock
    ASSERT_TRUE(finished) << "the tracing thread waited on the held log";
    EXPECT_LE(mostQueued, LogWriter::kMaxQueuedBytes);

    ASSERT_TRUE(FlushLogs(test::DeadlineMs(20000)));
    const FloodLog log = ParseFlood(ReadLog(SocketLogPath()));
    EXPECT_TRUE(Ascending(log.kept));
    EXPECT_FALSE(log.dropped.empty());
    EXPECT_EQ(log.kept.size() + log.DroppedTotal(), static_cast<std::size_t>(kLines));
}

// The standard error of this process, taken into a file for as long as the object lives.
class StderrTaken {
public:
    explicit StderrTaken(std::string path) : m_path(std::move(path)) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrTaken() { Give(); }
    std::string Give() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        return ReadLog(m_path);
    }

private:
    std::string m_path;
    int m_saved = -1;
};

int Occurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A name planted where a log goes is never written through: a link to a file of the user's,
// a dangling link (which would create its target), a pipe someone reads, a directory. Each
// refusal is said once on the standard error, however many lines come.
TEST_F(LogFloodTest, ALogNameHoldingNoPlainFileIsRefusedAndSaidOnce) {
    const std::string dir = ProgramDir() + "/planted";
    ::mkdir(dir.c_str(), 0700);
    const std::string precious = dir + "/precious.txt";
    std::ofstream(precious) << "keep me\n";
    const std::string nowhere = dir + "/created-through-a-link";

    const std::string toFile = dir + "/to-file.log";
    const std::string dangling = dir + "/dangling.log";
    const std::string pipe = dir + "/pipe.log";
    const std::string folder = dir + "/folder.log";
    ASSERT_EQ(::symlink(precious.c_str(), toFile.c_str()), 0);
    ASSERT_EQ(::symlink(nowhere.c_str(), dangling.c_str()), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The program's own logs, through the log writer.
    ::unlink(EventLogPath().c_str());
    ::unlink(SocketLogPath().c_str());
    ASSERT_EQ(::symlink(precious.c_str(), EventLogPath().c_str()), 0);
    ASSERT_EQ(::symlink((nowhere + "-2").c_str(), SocketLogPath().c_str()), 0);

    StderrTaken taken(dir + "/stderr.txt");
    for (int round = 0; round < 2; ++round) {
        for (const std::string& path : {toFile, dangling, pipe, folder})
            EXPECT_FALSE(AppendLogLine(path, "pass ********")) << path;
        OnWriteLog("Popcheck Start!!");
        WriteTrace("T [TCP Socket Close] socket = 00000000");
    }
    ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
    const std::string said = taken.Give();

    EXPECT_EQ(ReadLog(precious), "keep me\n");
    EXPECT_NE(::access(nowhere.c_str(), F_OK), 0);
    EXPECT_NE(::access((nowhere + "-2").c_str(), F_OK), 0);
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);  // nothing went down the pipe
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(IsLink(toFile) && IsLink(dangling) && IsLink(EventLogPath()) &&
                IsLink(SocketLogPath()));
    for (const std::string& path :
         {toFile, dangling, pipe, folder, EventLogPath(), SocketLogPath()}) {
        EXPECT_EQ(Occurrences(said, "kestrel: " + path + " is not a plain file"), 1)
            << path << " in: " << said;
    }

    // A plain file there again is written as ever.
    ::unlink(EventLogPath().c_str());
    ::unlink(SocketLogPath().c_str());
    OnWriteLog("Popcheck Start!!");
    ASSERT_TRUE(FlushLogs(test::DeadlineMs(10000)));
    EXPECT_TRUE(ReadLog(EventLogPath()).ends_with("  Popcheck Start!!\r\n"));
}

}  // namespace
}  // namespace kestrel
