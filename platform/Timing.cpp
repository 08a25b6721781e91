/*
 * Holds the program's wait durations and scales them for tests, polls a worker's busy flag until
 * it clears, and hands out the single default table.
 */
#include "platform/Timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kestrel {

Timing Timing::Scaled(double factor) const {
    auto s = [factor](int ms) {
        // A zero stays zero, and any other duration is rounded but kept at least 1 ms: with factor
        // 0.001, the 50 ms slice becomes 1 rather than 0, and 60000 becomes 60.
        return ms == 0 ? 0 : std::max(1, static_cast<int>(std::lround(ms * factor)));
    };
    Timing t = *this;
    t.pollSliceMs = s(pollSliceMs);
    t.newPassSliceMs = s(newPassSliceMs);
    t.mailFirstCheckMs = s(mailFirstCheckMs);
    t.newsFirstCheckMs = s(newsFirstCheckMs);
    t.minuteMs = s(minuteMs);
    t.workerStopWaitMs = s(workerStopWaitMs);
    t.ackTimeoutMs = s(ackTimeoutMs);
    t.memberRefreshMs = s(memberRefreshMs);
    t.saverPollMs = s(saverPollMs);
    t.saverAwayMs = s(saverAwayMs);
    t.awayReminderMs = s(awayReminderMs);
    t.reminderCloseMs = s(reminderCloseMs);
    t.exitPauseMs = s(exitPauseMs);
    t.readerRetryMs = s(readerRetryMs);
    t.acceptRetryMs = s(acceptRetryMs);
    t.idleConnectionMs = s(idleConnectionMs);
    t.imapIdleRenewMs = s(imapIdleRenewMs);
    t.imapRetryFirstMs = s(imapRetryFirstMs);
    return t;
}

bool WaitUntilClear(const std::atomic<int>& flag, int budgetMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    // The flag is polled every 2 ms, and a flag that is already clear returns true even with a
    // zero budget.
    while (flag.load() != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

const Timing& ProgramTiming() {
    // Built from the defaults on the first call and handed out only as const.
    static Timing timing;
    return timing;
}

}  // namespace kestrel
