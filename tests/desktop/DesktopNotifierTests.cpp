#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "desktop/DbusDesktopNotifier.h"
#include "tests/support/Spin.h"

using kestrel::DbusDesktopNotifier;
using kestrel::DesktopNotifier;
using kestrel::test::SpinFor;
using kestrel::test::SpinUntil;

namespace {

// The service name doubles as the interface name for both registration and the signals Emit sends.
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

// A notification server on a connection and a thread of its own (the notifier's calls block
// the test's thread), recording each Notify it is sent.
class StandInNotificationServer : public QObject {
    Q_OBJECT
public:
    // The icon and hints arguments are left out because no test checks them.
    struct Call {
        QString app;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        int timeout = 0;
    };

    explicit StandInNotificationServer(QStringList caps, bool failNotify = false)
        : m_caps(std::move(caps)), m_failNotify(failNotify) {}

    // The copy of the connection is kept for Emit and for the destructor. The object moves to
    // m_thread before the thread starts, so the exported slots run there. The function returns
    // true only if both the object and the service name were registered.
    bool Publish() {
        QDBusConnection c =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notices"));
        m_bus = std::make_unique<QDBusConnection>(c);
        moveToThread(&m_thread);
        m_thread.start();
        return c.registerObject(kNotifyPath, kNotifyService, this,
                                QDBusConnection::ExportAllSlots) &&
               c.registerService(kNotifyService);
    }
    // The cleanup runs only if Publish made a connection: service then object are unregistered,
    // the copy is dropped and the named connection is closed before the thread is stopped and
    // joined.
    ~StandInNotificationServer() override {
        if (m_bus) {
            m_bus->unregisterService(kNotifyService);
            m_bus->unregisterObject(kNotifyPath);
            m_bus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("notices"));
        }
        m_thread.quit();
        m_thread.wait();
    }

    // Returns a copy under the lock, since Notify appends on the server's thread.
    std::vector<Call> Calls() {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    // Signals go out from the service's path and interface; the arguments follow the notification
    // spec's order, the id first and then the action key or close reason.
    void Emit(const QString& name, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(kNotifyPath, kNotifyService, name);
        signal.setArguments(args);
        m_bus->send(signal);
    }

public slots:
    QStringList GetCapabilities() { return m_caps; }
    // When failing, the reply is marked delayed and an error is sent instead, so the returned 0
    // never reaches the caller. Otherwise the requested id is echoed, or a fresh one is made: 41,
    // then 42, never 0.
    uint Notify(const QString& app, uint replaces, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& /*hints*/,
                int timeout, const QDBusMessage& msg) {
        std::lock_guard guard(m_lock);
        m_calls.push_back({app, replaces, summary, body, actions, timeout});
        if (m_failNotify) {
            msg.setDelayedReply(true);
            m_bus->send(
                msg.createErrorReply(QStringLiteral("org.example.Refused"), QStringLiteral("no")));
            return 0;
        }
        return replaces ? replaces : ++m_nextId + 40;
    }

private:
    QStringList m_caps;
    bool m_failNotify;
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_bus;
    std::mutex m_lock;
    std::vector<Call> m_calls;
    uint m_nextId = 0;
};

namespace {

// The third field is true here; the notice built with false is expected to carry no actions.
DesktopNotifier::Notice MailNotice() {
    return {QString::fromUtf8("新しいメールを受信しました(未読メールは2件です)"),
            {QString::fromUtf8("山田 <b>太郎</b>  会議 & 予定  10:15"),
             QString::fromUtf8("鈴木  Re: 見積  9:02")},
            true};
}

TEST(DesktopNotifier, WithoutAServerNothingIsShown) {
    DbusDesktopNotifier notifier;
    EXPECT_FALSE(notifier.Show(MailNotice()));
    EXPECT_EQ(notifier.LastId(), 0u);
}

TEST(DesktopNotifier, MarkupAndActionsFollowTheServersCapabilities) {
    struct Case {
        QStringList caps;
        QString body;
        QStringList actions;
    };
    const QString receive = QString::fromUtf8("メールを受信する");
    // With body-markup, the characters <, > and & become entities and the lines are joined by a
    // newline. Actions come as key/label pairs, both labelled with the receive text. With only
    // body, the text stays raw and no actions are sent. Both cases use timeout -1.
    const Case cases[] = {
        {{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")},
         QString::fromUtf8(
             "山田 &lt;b&gt;太郎&lt;/b&gt;  会議 &amp; 予定  10:15\n鈴木  Re: 見積  9:02"),
         {QStringLiteral("default"), receive, QStringLiteral("receive-mail"), receive}},
        {{QStringLiteral("body")},
         QString::fromUtf8("山田 <b>太郎</b>  会議 & 予定  10:15\n鈴木  Re: 見積  9:02"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps.join(QLatin1Char(' ')).toStdString());
        StandInNotificationServer server(c.caps);
        ASSERT_TRUE(server.Publish());
        DbusDesktopNotifier notifier;
        ASSERT_TRUE(notifier.Show(MailNotice()));
        const auto calls = server.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].app, QStringLiteral("Kestrel"));
        EXPECT_EQ(calls[0].replaces, 0u);
        EXPECT_EQ(calls[0].summary,
                  QString::fromUtf8("新しいメールを受信しました(未読メールは2件です)"));
        EXPECT_EQ(calls[0].body, c.body);
        EXPECT_EQ(calls[0].actions, c.actions);
        EXPECT_EQ(calls[0].timeout, -1);
    }
}

TEST(DesktopNotifier, ANoticeWithoutTheReaderOffersNoActions) {
    StandInNotificationServer server({QStringLiteral("actions")});
    ASSERT_TRUE(server.Publish());
    DbusDesktopNotifier notifier;
    ASSERT_TRUE(notifier.Show(
        {QString::fromUtf8("新しい記事が投稿されています"), {QStringLiteral("fj.comp")}, false}));
    ASSERT_EQ(server.Calls().size(), 1u);
    EXPECT_TRUE(server.Calls()[0].actions.isEmpty());
}

// The second Show passes the first id as replaces, and the server echoes it back.
TEST(DesktopNotifier, EachNoticeReplacesThePreviousOne) {
    StandInNotificationServer server({QStringLiteral("actions")});
    ASSERT_TRUE(server.Publish());
    DbusDesktopNotifier notifier;
    ASSERT_TRUE(notifier.Show(MailNotice()));
    const unsigned first = notifier.LastId();
    EXPECT_NE(first, 0u);
    ASSERT_TRUE(notifier.Show(MailNotice()));
    const auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[1].replaces, first);
}

// The call is recorded, but the error reply makes Show return false.
TEST(DesktopNotifier, ARefusedNoticeIsNotShown) {
    StandInNotificationServer server({QStringLiteral("actions")}, true);
    ASSERT_TRUE(server.Publish());
    DbusDesktopNotifier notifier;
    EXPECT_FALSE(notifier.Show(MailNotice()));
    EXPECT_EQ(server.Calls().size(), 1u);
}

TEST(DesktopNotifier, ActionsAndClosingOfTheLastNoticeReachTheHandlers) {
    StandInNotificationServer server({QStringLiteral("actions")});
    ASSERT_TRUE(server.Publish());
    DbusDesktopNotifier notifier;
    int received = 0;
    std::vector<DesktopNotifier::Closed> closed;
    notifier.SetHandlers([&] { ++received; },
                         [&](DesktopNotifier::Closed why) { closed.push_back(why); });
    ASSERT_TRUE(notifier.Show(MailNotice()));
    const uint id = notifier.LastId();

    // Another program's notice and an unknown action change nothing.
    server.Emit(QStringLiteral("ActionInvoked"), {id + 1, QStringLiteral("default")});
    server.Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("snooze")});
    server.Emit(QStringLiteral("NotificationClosed"), {id + 1, 2u});
    // Both "default" and "receive-mail" reach the receive handler, but only once the event loop
    // spins.
    server.Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    ASSERT_TRUE(SpinUntil([&] { return received == 1; }));
    server.Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("receive-mail")});
    ASSERT_TRUE(SpinUntil([&] { return received == 2; }));
    EXPECT_TRUE(closed.empty());

    // Reason 2 is the spec's dismissed-by-user code, mapped to Dismissed.
    server.Emit(QStringLiteral("NotificationClosed"), {id, 2u});
    ASSERT_TRUE(SpinUntil([&] { return !closed.empty(); }));
    EXPECT_EQ(closed, std::vector{DesktopNotifier::Closed::Dismissed});
    // Closed, the notice is not replaced by the next one.
    ASSERT_TRUE(notifier.Show(MailNotice()));
    // A closed notice is forgotten, so the next Show asks for a new id.
    EXPECT_EQ(server.Calls().back().replaces, 0u);
    // Gives any stray ActionInvoked time to arrive before the count is checked again.
    SpinFor(50);
    EXPECT_EQ(received, 2);
}

}  // namespace

#include "DesktopNotifierTests.moc"
