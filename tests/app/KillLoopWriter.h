#pragma once

#include <string>

namespace kestrel::killloop {

// Saves the file of the given kind ("watch", "settings", "seenmail", "history") over and over,
// alternating between the two variants of its contents, and writes one byte to readyFd after
// the first save. Returns only when a save fails (1) or the kind is unknown (2).
int SaveUntilKilled(const std::string& kind, int readyFd);

}  // namespace kestrel::killloop
