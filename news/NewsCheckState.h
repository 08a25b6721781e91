#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "res/Ids.h"

namespace kestrel {

// One line of the watch list as the current check knows it.
struct GroupEntry {
    char name[256] = {};  // empty when the line was not usable
    std::int64_t last = 0;
};

// The block the news check window shares with its worker thread. status and closing are the
// only fields both threads touch while a check runs; the names and entries belong to the
// worker from the moment status leaves 0 until it is 0 again.
struct NewsCheckState {
    // 0 idle, 1 a check has been started, 2 the server's greeting was accepted.
    std::atomic<int> status{0};
    char newNames[MAX_GROUPS][256] = {};
    // One per line read, in file order.
    std::vector<GroupEntry> entries;
    std::atomic<int> closing{0};
    std::string listPath;
    // What has been logged already and is not logged again at every check: the groups whose
    // numbers could not be read, the first group past the newsgroup limit.
    std::vector<std::string> unreadableLogged;
    std::string beyondLimitLogged;
};

}  // namespace kestrel
