#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <memory>

namespace kestrel::test {

// A screen-saver service on its own bus connection, answering as the test says.
class StandInScreenSaver : public QObject {
    Q_OBJECT
public:
    bool active = false;
    bool fail = false;
    bool silent = false;
    int setCalls = 0;

public slots:
    bool GetActive(const QDBusMessage& msg) {
        if (silent) {
            msg.setDelayedReply(true);  // never answered
            return false;
        }
        if (fail) {
            m_bus->send(
                msg.createErrorReply(QStringLiteral("org.example.Failed"), QStringLiteral("no")));
            msg.setDelayedReply(true);
        }
        return active;
    }
    bool SetActive(bool on) {
        ++setCalls;
        Announce(on);
        return true;
    }

public:
    // Runs or stops, and says so as the savers that announce their changes do.
    void Announce(bool on) {
        active = on;
        if (!m_bus) return;
        QDBusMessage signal =
            QDBusMessage::createSignal(m_path, m_service, QStringLiteral("ActiveChanged"));
        signal << on;
        m_bus->send(signal);
    }

    // Owns a connection of its own so the service's name has its own owner.
    bool Publish(const QString& service, const QString& path, const QString& connName) {
        m_name = connName;
        m_service = service;
        m_path = path;
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connName);
        m_bus = std::make_unique<QDBusConnection>(c);
        return c.registerObject(path, service, this, QDBusConnection::ExportAllSlots) &&
               c.registerService(service);
    }
    void Withdraw() {
        if (!m_bus) return;
        m_bus->unregisterService(m_service);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    ~StandInScreenSaver() override { Withdraw(); }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_name;
    QString m_service;
    QString m_path;
};

}  // namespace kestrel::test
