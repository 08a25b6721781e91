#include "net/LogWriter.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "net/LogFile.h"
#include "net/TraceLog.h"

namespace kestrel {

namespace {

// In a forked child, the handle of the parent's writer thread: it means nothing there, and is
// kept where it can still be found so that it is no leak.
std::thread* g_parentsWriter = nullptr;

bool AnyOf(const std::vector<std::uint64_t>& counts) {
    return std::any_of(counts.begin(), counts.end(), [](std::uint64_t n) { return n != 0; });
}

std::string DroppedLine(std::uint64_t count) {
    return ShapeLogLine(DroppedLinesMessage(count), std::time(nullptr));
}

}  // namespace

LogWriter& LogWriter::Instance() {
    // Never destroyed: a thread or a static object may still log while the process ends.
    static LogWriter* const writer = new LogWriter;
    return *writer;
}

LogWriter::LogWriter() {
    ::pthread_atfork([] { Instance().BeforeFork(); }, [] { Instance().AfterForkInParent(); },
                     [] { Instance().AfterForkInChild(); });
    std::atexit([] { Instance().StopAtExit(); });
}

std::size_t LogWriter::LogIndex(const std::string& path) {
    const auto found = std::find(m_paths.begin(), m_paths.end(), path);
    if (found != m_paths.end()) return static_cast<std::size_t>(found - m_paths.begin());
    m_paths.push_back(path);
    m_dropped.push_back(0);
    return m_paths.size() - 1;
}

bool LogWriter::Queue(const std::string& path, std::string line, bool bounded) {
    std::unique_lock lock(m_lock);
    if (m_stopping) {
        lock.unlock();
        return AppendLogLines(path, {line});
    }
    const std::size_t log = LogIndex(path);
    if (bounded) {
        const std::size_t cost = sizeof(Entry) + line.size();
        if (m_queuedBytes + cost > kMaxQueuedBytes) {
            ++m_dropped[log];
            return false;
        }
        m_queuedBytes += cost;
    }
    m_queue.push_back({log, std::move(line)});
    ++m_queuedLines;
    if (!m_thread) m_thread = std::make_unique<std::thread>([this] { Run(); });
    lock.unlock();
    m_wake.notify_one();
    return true;
}

bool LogWriter::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    const std::uint64_t target = m_queuedLines;
    m_wake.notify_one();
    return m_written.wait_for(
        lock, timeout, [&] { return m_doneLines >= target && !m_busy && !AnyOf(m_dropped); });
}

std::size_t LogWriter::QueuedBytes() const {
    std::lock_guard lock(m_lock);
    return m_queuedBytes;
}

void LogWriter::Run() {
    std::vector<Entry> batch;
    std::vector<std::uint64_t> dropped;
    std::vector<std::string> paths;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty() || AnyOf(m_dropped); });
        if (m_queue.empty() && !AnyOf(m_dropped)) return;  // stopping, and all is written
        batch.swap(m_queue);
        m_queuedBytes = 0;
        dropped = m_dropped;
        std::fill(m_dropped.begin(), m_dropped.end(), 0);
        paths = m_paths;
        m_busy = true;
        lock.unlock();

        WriteBatch(batch, dropped, paths);
        const std::size_t count = batch.size();
        batch.clear();

        lock.lock();
        m_doneLines += count;
        m_busy = false;
        m_written.notify_all();
    }
}

void LogWriter::WriteBatch(const std::vector<Entry>& batch,
                           const std::vector<std::uint64_t>& dropped,
                           const std::vector<std::string>& paths) {
    std::vector<std::vector<std::string_view>> perLog(paths.size());
    for (const Entry& entry : batch) perLog[entry.log].push_back(entry.line);
    for (std::size_t log = 0; log < paths.size(); ++log) {
        // Drops happen only while the queue is full, that is after every line of this batch
        // was queued: the count goes after them.
        std::string notice;
        if (dropped[log] != 0) {
            notice = DroppedLine(dropped[log]);
            perLog[log].push_back(notice);
        }
        if (!perLog[log].empty()) AppendLogLines(paths[log], perLog[log]);
    }
}

void LogWriter::StopAtExit() {
    std::unique_lock lock(m_lock);
    m_stopping = true;
    std::unique_ptr<std::thread> thread = std::move(m_thread);
    lock.unlock();
    m_wake.notify_one();
    // The thread writes what is queued before it ends.
    if (thread) thread->join();
}

void LogWriter::BeforeFork() {
    m_lock.lock();
}

void LogWriter::AfterForkInParent() {
    m_lock.unlock();
}

void LogWriter::AfterForkInChild() {
    // The writer thread stayed behind in the parent, which writes what was queued; the child
    // starts its own for lines of its own.
    g_parentsWriter = m_thread.release();
    m_queue.clear();
    m_queuedBytes = 0;
    std::fill(m_dropped.begin(), m_dropped.end(), 0);
    m_doneLines = m_queuedLines;
    m_busy = false;
    m_lock.unlock();
}

}  // namespace kestrel
