#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace kestrel {

// The desktop's own notification bubbles, as an alternative to the program's popups. One
// notice at a time: each one shown replaces the one before, so they never pile up.
class DesktopNotifier {
public:
    struct Notice {
        QString summary;
        QStringList lines;          // the body, one line each, plain text
        bool offerReceive = false;  // the mail reader's action (and the bubble's default)
    };
    // Why a notice went away, as the notification server says.
    enum class Closed { Expired = 1, Dismissed = 2, ByCall = 3, Other = 4 };

    virtual ~DesktopNotifier() = default;

    // Shows notice in place of the previous one; false when no notification server took it.
    virtual bool Show(const Notice& notice) = 0;

    // The user chose the receive action or clicked the notice itself; the notice closed.
    void SetHandlers(std::function<void()> onReceive, std::function<void(Closed)> onClosed) {
        m_onReceive = std::move(onReceive);
        m_onClosed = std::move(onClosed);
    }

protected:
    void Received() {
        if (m_onReceive) m_onReceive();
    }
    void ClosedBy(Closed why) {
        if (m_onClosed) m_onClosed(why);
    }

private:
    std::function<void()> m_onReceive;
    std::function<void(Closed)> m_onClosed;
};

}  // namespace kestrel
