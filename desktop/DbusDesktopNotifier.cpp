/*
 * Shows desktop notices over the org.freedesktop.Notifications D-Bus interface. The first Show
 * hooks the server's two signals; each Show then asks for capabilities and sends Notify, keeping
 * the returned id. Signals carrying that id are turned into Received or ClosedBy. Any other id is
 * ignored.
 */
#include "desktop/DbusDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "res/TextsReaders.h"

namespace kestrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DbusDesktopNotifier::DbusDesktopNotifier(QObject* parent) : QObject(parent) {}

bool DbusDesktopNotifier::Show(const Notice& notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, nothing is shown and the caller gets false.
    if (!bus.isConnected()) return false;
    // The signals are connected on the first call only, so each signal reaches this object once.
    if (!m_listening) {
        // The signals come from whichever program owns the name at the moment.
        bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
        m_listening = true;
    }

    const QDBusMessage asked =
        bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                QStringLiteral("GetCapabilities")),
                 QDBus::Block, kCallTimeoutMs);
    // An error or timeout means no notice is shown.
    if (asked.type() != QDBusMessage::ReplyMessage || asked.arguments().isEmpty()) return false;
    const QStringList caps = asked.arguments().constFirst().toStringList();

    QString body = notice.lines.join(QLatin1Char('\n'));
    // A server that reads markup would take < or & as tags, so the text is escaped.
    if (caps.contains(QStringLiteral("body-markup"))) body = body.toHtmlEscaped();
    QStringList actions;
    if (notice.offerReceive && caps.contains(QStringLiteral("actions"))) {
        // Actions go as key and label pairs: the notice's own click and the button share one
        // label.
        actions << QLatin1String(kDefaultAction) << QString::fromUtf8(txt::kReceiveMail)
                << QLatin1String(kReceiveAction) << QString::fromUtf8(txt::kReceiveMail);
    }

    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments are: app name, replaces_id, icon, summary, body, actions, hints, and a timeout
    // of -1 (the server's default). Passing m_lastId replaces the previous notice; 0 makes a new
    // one.
    notify << QStringLiteral("Kestrel") << static_cast<uint>(m_lastId) << QString()
           << notice.summary << body << actions << QVariantMap() << -1;
    const QDBusMessage shown = bus.call(notify, QDBus::Block, kCallTimeoutMs);
    if (shown.type() != QDBusMessage::ReplyMessage || shown.arguments().isEmpty()) return false;
    m_lastId = shown.arguments().constFirst().toUInt();
    return true;
}

void DbusDesktopNotifier::onActionInvoked(uint id, const QString& action) {
    // Id 0 never matches, and notices from other programs or older ones are skipped.
    if (id == 0 || id != m_lastId) return;
    if (action == QLatin1String(kDefaultAction) || action == QLatin1String(kReceiveAction))
        Received();
}

void DbusDesktopNotifier::onNotificationClosed(uint id, uint reason) {
    if (id == 0 || id != m_lastId) return;
    // The id is cleared, so the next Notify makes a new notice instead of replacing a closed one.
    m_lastId = 0;
    // The spec's reasons are: 1 expired, 2 dismissed by the user, 3 closed by a CloseNotification
    // call; anything else is treated as other.
    switch (reason) {
        case 1:
            ClosedBy(Closed::Expired);
            break;
        case 2:
            ClosedBy(Closed::Dismissed);
            break;
        case 3:
            ClosedBy(Closed::ByCall);
            break;
        default:
            ClosedBy(Closed::Other);
            break;
    }
}

}  // namespace kestrel
