#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <functional>

// How many times longer than a plain optimised build this build runs: the build sets it
// (sanitizers slow everything several times), and KESTREL_TEST_TIME_SCALE in the environment
// may raise it further for a machine that is busy with other work.
#ifndef KESTREL_TEST_TIME_SCALE
#define KESTREL_TEST_TIME_SCALE 1
#endif

namespace kestrel::test {

// The one factor every deadline of the tests is multiplied by. Deadlines are there so that a
// broken program fails instead of hanging; they are never speed goals (those live in bench/).
inline int TimeScale() {
    static const int scale = [] {
        int s = KESTREL_TEST_TIME_SCALE;
        if (const char* env = std::getenv("KESTREL_TEST_TIME_SCALE")) {
            const int asked = std::atoi(env);
            if (asked > s) s = asked;
        }
        return s < 1 ? 1 : s;
    }();
    return scale;
}

// A deadline of ms milliseconds on a plain build, scaled for this one.
inline int Deadline(int ms) {
    return ms * TimeScale();
}
inline std::chrono::milliseconds DeadlineMs(int ms) {
    return std::chrono::milliseconds(Deadline(ms));
}

// Run the event loop until cond() holds or the (scaled) deadline passes; returns cond().
inline bool SpinUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    const qint64 deadline = Deadline(timeoutMs);
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > deadline) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

// Run the event loop for a while (to show that something does not happen). The time is a
// window to watch, not a deadline, and is not scaled.
inline void SpinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() <= ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
}

}  // namespace kestrel::test
