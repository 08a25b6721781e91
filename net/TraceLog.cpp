/*
 * Shapes each log line and sends it one of two ways. AppendLogLine stamps the line and writes it
 * at once, on the caller's thread. WriteTrace, OnWriteLog and LogDroppedLines stamp it at the call
 * and queue it to the single LogWriter, but only while the trace flag is on. The flag is one
 * atomic shared by every thread, so switching it needs no lock.
 */
#include "net/TraceLog.h"

#include <atomic>
#include <cstdio>

#include "net/LogFile.h"
#include "net/LogWriter.h"
#include "platform/ProgramDir.h"
#include "res/TextsCore.h"

namespace kestrel {

namespace {

constexpr std::size_t kMaxMessageBytes = 256;

// Off until SetTraceEnabled is called, so a queued line offered before then is dropped rather than
// queued.
std::atomic<bool> g_traceEnabled{false};

}  // namespace

std::string ShapeLogLine(std::string_view message, std::time_t when) {
    if (message.empty()) message = txt::kLogNothing;
    // The cut counts bytes: a 300-byte message keeps its first 256, and the line end is added
    // after the cut.
    if (message.size() > kMaxMessageBytes) message = message.substr(0, kMaxMessageBytes);

    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, txt::kLogStampFormat, &local);

    // The stamp comes first, with nothing between it and the message but what the stamp format
    // itself ends with.
    std::string line(stamp);
    line.append(message);
    line.append("\r\n");
    // A message that ends its own line, or carries an empty line, ends at its first line end
    // of that pair: the log never holds blank lines.
    if (const auto pair = line.find("\r\n\r\n"); pair != std::string::npos) line.resize(pair + 2);
    return line;
}

bool AppendLogLine(const std::string& path, std::string_view message) {
    const std::string line = ShapeLogLine(message, std::time(nullptr));
    return AppendLogLines(path, {line});
}

std::string DroppedLinesMessage(unsigned long long count) {
    char text[64];
    // snprintf cuts a longer text to 63 bytes plus its zero byte, so the result always fits the
    // buffer.
    std::snprintf(text, sizeof text, txt::kLogDroppedFormat, count);
    return text;
}

void SetTraceEnabled(bool enabled) {
    g_traceEnabled.store(enabled);
}

bool TraceEnabled() {
    return g_traceEnabled.load();
}

std::string EventLogPath() {
    return ProgramFile(txt::kEventLogName);
}

std::string SocketLogPath() {
    return ProgramFile(txt::kSocketLogName);
}

void WriteTrace(std::string_view message) {
    if (!TraceEnabled()) return;
    // Stamped now, written by the log writer's thread.
    LogWriter::Instance().Queue(SocketLogPath(), ShapeLogLine(message, std::time(nullptr)));
}

void OnWriteLog(std::string_view message) {
    if (!TraceEnabled()) return;
    LogWriter::Instance().Queue(EventLogPath(), ShapeLogLine(message, std::time(nullptr)));
}

void LogDroppedLines(unsigned long long count) {
    if (!TraceEnabled()) return;
    LogWriter::Instance().Queue(
        EventLogPath(), ShapeLogLine(DroppedLinesMessage(count), std::time(nullptr)), false);
}

bool FlushLogs(std::chrono::milliseconds timeout) {
    return LogWriter::Instance().Flush(timeout);
}

}  // namespace kestrel
