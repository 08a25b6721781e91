#include "net/LogFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/TraceLog.h"
#include "res/TextsCore.h"

namespace kestrel {

namespace {

constexpr off_t kRotateBytes = kLogRotateBytes;
// Another process (a second copy started by hand, a tool tailing with a lock) may hold the
// file for a moment; waiting this long is cheaper than losing the lines.
constexpr int kLockAttempts = 200;
constexpr auto kLockPause = std::chrono::milliseconds(5);

// One writer at a time inside the process, so lines never meet the file held by a sibling
// thread and get dropped. A fork waits for the writer in hand, so that the child's copy of the
// lock is never left held by a thread the child does not have.
std::mutex& WriterLock() {
    static std::mutex* const lock = [] {
        auto* made = new std::mutex;
        ::pthread_atfork([] { WriterLock().lock(); }, [] { WriterLock().unlock(); },
                         [] { WriterLock().unlock(); });
        return made;
    }();
    return *lock;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void LockAgainstOtherProcesses(int fd) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        std::this_thread::sleep_for(kLockPause);
    }
    // Still held: O_APPEND keeps our short lines whole, so writing beats dropping them.
}

// The refusal goes to the standard error: the refused log cannot carry it, the other log may
// be a planted name as well, and the standard error is the process's own, which no name in the
// program directory redirects (a desktop session keeps it in its journal). Once per path, so a
// planted link does not fill the journal. Called with the writer lock held.
void SayRefused(const std::string& path) {
    static std::set<std::string> said;
    if (!said.insert(path).second) return;
    std::fprintf(stderr, txt::kLogRefusedFormat, path.c_str());
    std::fflush(stderr);
}

// O_NOFOLLOW: a link planted at the log's name is refused rather than followed to whatever it
// names (also a dangling one, which would otherwise create its target). O_NONBLOCK: a pipe
// planted there cannot hold the writer in open until someone reads it.
int OpenLog(const std::string& path) {
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) SayRefused(path);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SayRefused(path);
        return -1;
    }
    LockAgainstOtherProcesses(fd);
    return fd;
}

off_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

}  // namespace

bool AppendLogLines(const std::string& path, const std::vector<std::string_view>& lines) {
    if (path.empty()) return false;
    std::lock_guard guard(WriterLock());
    int fd = OpenLog(path);
    if (fd < 0) return false;
    off_t size = SizeOf(fd);
    std::string pending;
    bool written = true;
    for (const std::string_view line : lines) {
        const auto length = static_cast<off_t>(line.size());
        if (size > 0 && size + length > kRotateBytes) {
            written = WriteAll(fd, pending) && written;
            pending.clear();
            // Renamed while held: a writer in another process that opened the old file before
            // finishes its line there, in the old file.
            if (::rename(path.c_str(), (path + kOldLogSuffix).c_str()) == 0) {
                ::close(fd);  // also drops the flock
                fd = OpenLog(path);
                if (fd < 0) return false;
                size = SizeOf(fd);
            }
        }
        pending.append(line);
        size += length;
    }
    written = WriteAll(fd, pending) && written;
    ::close(fd);
    return written;
}

}  // namespace kestrel
