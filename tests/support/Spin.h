#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

#include "tests/support/Deadline.h"

namespace kestrel::test {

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
