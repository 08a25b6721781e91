#pragma once

#include <QObject>
#include <QString>

#include "platform/DesktopNotifier.h"

namespace kestrel {

// The desktop's notices through org.freedesktop.Notifications on the session bus. Each notice
// asks the server what it can do first: the body is escaped where the server reads markup,
// and the actions are offered only where it shows actions. Each call waits at most a short
// while; a bus without a notification server answers at once with an error.
class DbusDesktopNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 2000;
    // The action keys: the notice's own click, and the reader's button.
    static constexpr char kDefaultAction[] = "default";
    static constexpr char kReceiveAction[] = "receive-mail";

    explicit DbusDesktopNotifier(QObject* parent = nullptr);

    bool Show(const Notice& notice) override;

    // The server's id of the last notice shown; 0 before the first.
    unsigned LastId() const { return m_lastId; }

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    unsigned m_lastId = 0;
    bool m_listening = false;
};

}  // namespace kestrel
