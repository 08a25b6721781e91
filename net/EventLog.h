#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class QObject;

namespace kestrel {

class MessageEvent;
struct PostedLogBacklog;

// Where workers send their event-log texts from any thread. The main frame is the sink: it
// posts the text to itself (WM_WRITE_LOG) and writes it on the user-interface thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void PostLog(std::string_view text) = 0;
};

// Posts WM_WRITE_LOG with a copy of the text (cut to 2,047 bytes) to the target window.
//
// At most kMaxPosted lines wait to be handled at a time. A worker that logs faster than the
// windows' thread takes its lines (a server flooding a check with lines) has the rest dropped
// and counted until every waiting line has been handled; then one line in the event log says
// how many were dropped, and lines are posted again. So no window's own event ever waits
// behind more than kMaxPosted log lines, and the lines in flight hold bounded memory.
class PostingLogSink final : public LogSink {
public:
    explicit PostingLogSink(QObject* target);
    void PostLog(std::string_view text) override;

    // Lines posted and not yet handled (or discarded with their message).
    std::size_t Posted() const;

    static constexpr std::size_t kMaxPosted = 1024;

private:
    QObject* m_target;
    std::shared_ptr<PostedLogBacklog> m_backlog;
};

// For a window that has no frame to log to: the texts go nowhere.
class NullLogSink final : public LogSink {
public:
    void PostLog(std::string_view) override {}
};

// Handles a WM_WRITE_LOG message (OnWriteLog); false when the message is another one.
bool HandleWriteLog(MessageEvent& message);

}  // namespace kestrel
