#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrel {

// Writes the trace logs' lines on a thread of its own, so that no thread that logs (the
// windows' thread above all) waits on the disk or on another process's hold of a log. What
// waits to be written is bounded: a line that would take the queue past kMaxQueuedBytes is
// dropped and counted, and after the lines that did get through, one line in that log says
// how many were dropped. Each log keeps its lines in the order they were queued.
class LogWriter {
public:
    // The one writer of the process. It lives to the end of the process; at exit what is queued
    // is written before the thread ends, and lines queued after that are written at once.
    static LogWriter& Instance();

    // Queue a shaped line for the log at path; false when it was dropped. A line that is not
    // bounded goes past the bound: only for the count of lines dropped elsewhere, of which
    // there is at most one for each run of dropped lines.
    bool Queue(const std::string& path, std::string line, bool bounded = true);
    // Wait until every line queued before the call is written (or found unwritable), and the
    // count of any dropped ones with it; false when that took longer than timeout.
    bool Flush(std::chrono::milliseconds timeout);

    // Bytes of the bounded lines queued and not yet taken for writing.
    std::size_t QueuedBytes() const;

    // A burst beyond the disk's pace is cut here: some seconds of a busy program's lines.
    static constexpr std::size_t kMaxQueuedBytes = 1 << 20;

    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

private:
    struct Entry {
        std::size_t log;  // index in m_paths
        std::string line;
    };

    LogWriter();
    void Run();
    static void WriteBatch(const std::vector<Entry>& batch,
                           const std::vector<std::uint64_t>& dropped,
                           const std::vector<std::string>& paths);
    void StopAtExit();
    void BeforeFork();
    void AfterForkInParent();
    void AfterForkInChild();
    std::size_t LogIndex(const std::string& path);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;     // the writer: lines or drops to write, or stop
    std::condition_variable m_written;  // the flushers: a batch is done
    std::vector<std::string> m_paths;
    std::vector<Entry> m_queue;
    std::size_t m_queuedBytes = 0;
    std::vector<std::uint64_t> m_dropped;  // per log, since its last count line
    std::uint64_t m_queuedLines = 0;       // accepted so far
    std::uint64_t m_doneLines = 0;         // of those, written or given up
    bool m_busy = false;                   // a batch is out of the queue and being written
    bool m_stopping = false;               // at exit: the thread ends, later lines go at once
    std::unique_ptr<std::thread> m_thread;
};

}  // namespace kestrel
