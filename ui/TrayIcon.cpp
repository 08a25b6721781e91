/*
 * Wraps the platform tray icon. It maps the frame's state to an icon and builds the tip from the
 * product title and the detail lines. Activations pass through the click filter, and each
 * resulting message is posted to the notify target if one is set and emitted. Availability comes
 * from the probe. The retry timer runs only while no tray is found and the icon has not been
 * removed, and each change shows or hides the icon and emits availabilityChanged.
 */
#include "ui/TrayIcon.h"

#include <QGuiApplication>
#include <QStyleHints>

#include "platform/MessageEvent.h"
#include "platform/QtText.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsCore.h"
#include "ui/IconCatalog.h"

namespace kestrel {

namespace {

TrayClick clickOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return TrayClick::Single;
        case QSystemTrayIcon::DoubleClick:
            return TrayClick::Double;
        case QSystemTrayIcon::Context:
            return TrayClick::Context;
        case QSystemTrayIcon::MiddleClick:
            return TrayClick::Middle;
        // Unknown falls through to Other and is fed to the filter like any other click.
        case QSystemTrayIcon::Unknown:
            break;
    }
    return TrayClick::Other;
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent)
    : TrayIcon([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kAvailabilityRetryMs,
               parent) {}

TrayIcon::TrayIcon(AvailabilityProbe probe, int retryMs, QObject* parent)
    : QObject(parent),
      m_probe(std::move(probe)),
      m_clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    // Times fed to the filter are milliseconds since construction.
    m_clock.start();
    m_tray.setToolTip(FromCp932(sjis(txt::kProductTitle)));
    m_tray.setIcon(IconCatalog::Icon(IconIdFor(TrayState::Starting)));
    connect(&m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);

    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &TrayIcon::recheckAvailability);
    // No availabilityChanged is emitted for the first probe; the frame reads Available instead.
    m_available = m_probe();
    if (m_available) {
        m_tray.show();
    } else {
        m_retry.start();
    }
}

TrayIcon::~TrayIcon() {
    Remove();
}

int TrayIcon::IconIdFor(TrayState state) {
    switch (state) {
        case TrayState::Starting:
            return IDI_APP;
        case TrayState::Stopped:
            return IDI_STOPPED;
        case TrayState::Idle:
            return IDI_RUNNING;
        case TrayState::Mail:
            return IDI_MAIL;
        case TrayState::News:
            return IDI_NEWS;
        case TrayState::NewsAndMail:
            return IDI_NEWS_AND_MAIL;
    }
    return IDI_APP;
}

void TrayIcon::SetState(TrayState state) {
    const QIcon icon = IconCatalog::Icon(IconIdFor(state));
    // If the picture cannot be loaded, the old state is kept, so State and IconId still match what
    // is shown.
    if (icon.isNull()) return;
    m_state = state;
    m_tray.setIcon(icon);
}

void TrayIcon::SetDetails(const QStringList& lines) {
    QStringList tip{FromCp932(sjis(txt::kProductTitle))};
    tip += lines;
    m_tray.setToolTip(tip.join(QLatin1Char('\n')));
}

void TrayIcon::Remove() {
    m_removed = true;
    m_retry.stop();
    m_tray.hide();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // The filter returns a message only for the clicks it turns into one.
    const auto message = m_clicks.Feed(clickOf(reason), m_clock.elapsed());
    if (!message) return;
    if (m_notifyTarget) PostMessage(m_notifyTarget, WM_TRAY_NOTIFY, 0, *message);
    emit mouseMessage(*message);
}

bool TrayIcon::Recheck() {
    recheckAvailability();
    return m_available;
}

void TrayIcon::recheckAvailability() {
    const bool now = m_probe();
    // Docked, the icon needs no watching; gone, it is looked for again now and then.
    if (now || m_removed) {
        m_retry.stop();
    } else if (!m_retry.isActive()) {
        m_retry.start();
    }
    // Unchanged availability neither shows nor hides the icon nor signals, so repeated timer ticks
    // with no tray are silent.
    if (now == m_available) return;
    m_available = now;
    // After Remove, m_available still follows the probe, but the icon stays hidden and no signal
    // is sent.
    if (m_removed) return;
    if (now) {
        m_tray.show();
    } else {
        m_tray.hide();
    }
    emit availabilityChanged(now);
}

}  // namespace kestrel
