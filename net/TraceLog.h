#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrel {

// Shape one line (stamp, message cut to 256 bytes, "--nothing--" for an empty one, cut after
// the first empty line) and append it to the file at once, on the calling thread, creating it
// readable and writable by the user only. A file that the line would take past kLogRotateBytes
// is first renamed to the same name with kOldLogSuffix (replacing the older one), so a log never
// grows without end. Writers inside the process are serialised, so no line is lost to another
// thread of the program. No symbolic link is followed and only a plain file is written
// (AppendLogLines). Returns false when the line could not be written.
bool AppendLogLine(const std::string& path, std::string_view message);
// Tracing is left on for weeks in an office, and a busy ident port writes a few hundred bytes
// a query. A mebibyte holds some days of ordinary checks, enough to look back on a fault, and
// the two logs with their old files never take more than 4 MiB of the program's directory.
inline constexpr long long kLogRotateBytes = 1 << 20;
inline constexpr char kOldLogSuffix[] = ".1";

// The line AppendLogLine writes for a message at the given time (local time stamp).
std::string ShapeLogLine(std::string_view message, std::time_t when);

// The message of the line a log gets where count lines had to be dropped.
std::string DroppedLinesMessage(unsigned long long count);

// The application-wide trace flag (Environment/debug, read once at start-up).
void SetTraceEnabled(bool enabled);
bool TraceEnabled();

// Paths of the two logs in the program directory.
std::string EventLogPath();   // kestrel.log
std::string SocketLogPath();  // SocketWindow.log

// The socket trace: when tracing is on, one line to SocketWindow.log, stamped at the call.
void WriteTrace(std::string_view message);

// The event log writer on the user-interface thread: when tracing is on, one line to
// kestrel.log, stamped at the call.
void OnWriteLog(std::string_view message);

// Both hand their line to the log writer (LogWriter), which writes it on a thread of its own,
// so that no caller waits on the disk and a flood of lines is cut rather than held without
// bound. FlushLogs waits until every line handed over before the call is in its file; false
// when that took longer than timeout. The rest is written at exit.
bool FlushLogs(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The event log's line that count lines were dropped on their way to it, past the log
// writer's bound, so that the count itself is never lost to the flood it tells of.
void LogDroppedLines(unsigned long long count);

}  // namespace kestrel
