#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Append shaped lines to the log at path, opened once for them all, creating it readable and
// writable by the user only. A file that a line would take past kLogRotateBytes is first
// renamed to the same name with kOldLogSuffix (replacing the older one). Writers inside the
// process are serialised, and another process holding the file is waited for a moment.
//
// The log is never reached through a symbolic link, and anything at its name that is not a
// plain file (a link, a directory, a pipe, a device) is refused: once per path and run the
// refusal is said on the standard error, and the lines are lost. Returns false when the lines
// could not be written.
bool AppendLogLines(const std::string& path, const std::vector<std::string_view>& lines);

}  // namespace kestrel
