#include "net/EventLog.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "net/TraceLog.h"
#include "platform/MessageEvent.h"
#include "res/Ids.h"

namespace kestrel {

struct PostedLogBacklog {
    std::mutex lock;
    std::size_t posted = 0;
    std::uint64_t dropped = 0;
    // Once full, lines are dropped until every posted one has been handled: a flood leaves
    // whole runs of lines with one count line between them, not a count line for each line.
    bool dropping = false;
};

namespace {

// The event-log block holds a zero-terminated text in 2,048 bytes.
constexpr std::size_t kMaxLogText = 2047;

// Rides in the first block of each posted line. It ends with the message, handled or
// discarded, and so frees the line's place in the backlog.
struct PostedLogLine final : Payload {
    explicit PostedLogLine(std::shared_ptr<PostedLogBacklog> b) : backlog(std::move(b)) {}
    PostedLogLine(const PostedLogLine&) = delete;
    PostedLogLine& operator=(const PostedLogLine&) = delete;
    ~PostedLogLine() override {
        std::uint64_t dropped = 0;
        {
            std::lock_guard guard(backlog->lock);
            --backlog->posted;
            if (backlog->posted == 0 && backlog->dropping) {
                backlog->dropping = false;
                dropped = std::exchange(backlog->dropped, 0);
            }
        }
        // On the target's thread, right after the last waiting line: the count follows it.
        if (dropped != 0) LogDroppedLines(dropped);
    }
    std::shared_ptr<PostedLogBacklog> backlog;
};

}  // namespace

PostingLogSink::PostingLogSink(QObject* target)
    : m_target(target), m_backlog(std::make_shared<PostedLogBacklog>()) {}

void PostingLogSink::PostLog(std::string_view text) {
    // The block is read as a C string, so the text ends at its first zero byte.
    if (const auto zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    if (text.size() > kMaxLogText) text = text.substr(0, kMaxLogText);
    {
        std::lock_guard guard(m_backlog->lock);
        if (m_backlog->dropping || m_backlog->posted >= kMaxPosted) {
            m_backlog->dropping = true;
            ++m_backlog->dropped;
            return;
        }
        ++m_backlog->posted;
    }
    PostMessage(m_target, WM_WRITE_LOG, 0, 0, std::make_unique<PostedLogLine>(m_backlog),
                own(std::string(text)));
}

std::size_t PostingLogSink::Posted() const {
    std::lock_guard guard(m_backlog->lock);
    return m_backlog->posted;
}

bool HandleWriteLog(MessageEvent& message) {
    if (message.message() != WM_WRITE_LOG) return false;
    // Taking the block releases it when this handler returns, whether tracing is on or off.
    if (const auto text = message.takeSecond<std::string>()) OnWriteLog(*text);
    return true;
}

}  // namespace kestrel
