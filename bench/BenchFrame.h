#pragma once

// What the benchmarks stand in for the program's frame: it counts the reports the checks post.
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

#include "platform/MessageEvent.h"

namespace kestrel::bench {

class ReportCounter final : public QObject {
public:
    void customEvent(QEvent* e) override {
        auto* m = asMessage(e);
        if (!m) return;
        ++m_counts[m->message()];
        if (m_onCount) m_onCount();
    }
    long count(unsigned message) const {
        const auto found = m_counts.find(message);
        return found == m_counts.end() ? 0 : found->second;
    }

    // Waits in an event loop until message has been counted more than `before` times or
    // timeoutMs have passed; true when it was. The thread sleeps meanwhile: a wait that spins
    // takes the core from the server the bench measures.
    bool WaitForMore(unsigned message, long before, int timeoutMs) {
        if (count(message) > before) return true;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_onCount = [&] {
            if (count(message) > before) loop.quit();
        };
        deadline.start(timeoutMs);
        loop.exec();
        m_onCount = nullptr;
        return count(message) > before;
    }

private:
    std::map<unsigned, long> m_counts;
    std::function<void()> m_onCount;
};

}  // namespace kestrel::bench
