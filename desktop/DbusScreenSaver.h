#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "platform/ScreenSaver.h"

class QDBusServiceWatcher;
class QDBusPendingCallWatcher;

namespace kestrel {

// The screen saver of the session bus: the first of the freedesktop, GNOME, MATE and Cinnamon
// services that has an owner. Owners are followed by signals, so with no screen-saver service
// on the bus nothing is asked at all. The freedesktop, GNOME and MATE savers announce each
// start and end with ActiveChanged(bool): one GetActive when such a saver takes over, then
// only its signals, and no poll. A saver without that signal (Cinnamon's) is polled: each
// poll starts at most one asynchronous GetActive and never waits for it.
class DbusScreenSaver final : public QObject, public ScreenSaver {
    Q_OBJECT
public:
    explicit DbusScreenSaver(QObject* parent = nullptr);
    ~DbusScreenSaver() override;

    bool IsActive() override;
    void Close() override;
    bool NeedsPoll() const override;
    void OnChange(std::function<void()> handler) override { m_onChange = std::move(handler); }

    // The service asked, empty when none has an owner (for traces and tests).
    QString CurrentService() const;
    // Calls started so far (tests show that an empty bus costs nothing).
    int CallsMade() const { return m_callsMade; }

private:
    struct Candidate {
        QString service;
        QString path;
        QString altPath;         // second object path some desktops use; empty when none
        bool announces = false;  // sends ActiveChanged(bool)
        bool owned = false;
        bool useAltPath = false;
    };

private slots:
    void ActiveSignal(bool active, const QDBusMessage& message);

private:
    void OwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void AskOwners();
    Candidate* Current();
    const Candidate* Current() const;
    // After any owner news: a saver that took over is asked where it stands.
    void CurrentMayHaveChanged();
    void Notify();
    void AskActive(Candidate& c);
    void AnswerArrived(QDBusPendingCallWatcher* call, int index, bool altPath);

    std::array<Candidate, 4> m_candidates;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_active = false;
    bool m_pending = false;
    int m_callsMade = 0;
    bool m_connected = false;
    int m_currentIndex = -1;  // the candidate last taken as current; -1 none
    std::function<void()> m_onChange;
};

}  // namespace kestrel
