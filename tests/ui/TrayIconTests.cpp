/*
 * Covers the tray side of the program. IconCatalog gives one icon per tray state, and
 * TrayClickFilter turns timed click reports into the mouse message numbers the frame expects.
 * TrayIcon wraps a QSystemTrayIcon, passes those messages on both as a mouseMessage signal and as
 * WM_TRAY_NOTIFY events to a target object, and calls a probe function to decide whether to show
 * itself. The TrayIcon tests emit the platform icon's activated signal directly and run the event
 * loop with SpinUntil or SpinFor, because the notify events and the tray watching are carried out
 * through that loop.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "platform/MessageEvent.h"
#include "platform/QtText.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "tests/support/Spin.h"
#include "ui/IconCatalog.h"
#include "ui/TrayClickFilter.h"
#include "ui/TrayIcon.h"

namespace kestrel {
namespace {

using test::SpinUntil;

// Each state must map to its listed icon id. That icon must load at 16 and 32 pixels with more
// than a tenth of the pixels non-transparent (over 25 of 256, over 102 of 1024). The six 32-pixel
// images must also differ.
TEST(IconCatalog, EveryStateHasItsOwnLoadableIcon) {
    struct Case {
        TrayState state;
        int iconId;
    };
    const Case cases[] = {
        {TrayState::Starting, 128}, {TrayState::Stopped, 138}, {TrayState::Idle, 139},
        {TrayState::Mail, 134},     {TrayState::News, 135},    {TrayState::NewsAndMail, 136},
    };
    std::set<QByteArray> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconId);
        EXPECT_EQ(TrayIcon::IconIdFor(c.state), c.iconId);
        const QIcon icon = IconCatalog::Icon(c.iconId);
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 32}) {
            const QImage image = icon.pixmap(size, size).toImage();
            ASSERT_EQ(image.size(), QSize(size, size));
            // Something is drawn: at least a tenth of the pixels are not transparent.
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) > 0;
            EXPECT_GT(opaque, size * size / 10);
        }
        // Converting to ARGB32 gives every icon the same byte layout, so the raw bytes can be
        // compared. The set ends up with one entry per case only if no two pictures match.
        const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        pictures.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), std::size(cases)) << "two states share a picture";
}

TEST(IconCatalog, UnknownIdGivesNullIcon) {
    // 137 lies between listed ids but belongs to no state, so it yields a null icon.
    EXPECT_TRUE(IconCatalog::Icon(137).isNull());
    EXPECT_TRUE(IconCatalog::ResourcePath(0).isEmpty());
}

// One click as the tray reports it, with its time in milliseconds.
struct Report {
    TrayClick click;
    std::int64_t atMs;
};

struct ClickCase {
    const char* name;
    std::vector<Report> reports;
    // Message numbers the filter should return, in order.
    std::vector<unsigned> delivered;
};

// Traced from the cases: a lone left single is never delivered. A reported double gives one
// WM_LBUTTONDBLCLK, and two singles within the window make one too. A third single starts a new
// pair, and a right or middle click breaks a pending pair. Once the tray has reported a real
// double, pairs of singles no longer make doubles (3000 and 3100 give nothing).
TEST(TrayClickFilter, DeliversDoubleClickOnceAndRightButton) {
    constexpr auto S = TrayClick::Single;
    constexpr auto D = TrayClick::Double;
    constexpr auto C = TrayClick::Context;
    constexpr auto M = TrayClick::Middle;
    constexpr unsigned DBL = WM_LBUTTONDBLCLK;
    constexpr unsigned RB = WM_RBUTTONDOWN;
    const ClickCase cases[] = {
        {"single click alone", {{S, 0}}, {}},
        {"press then reported double", {{S, 0}, {D, 150}}, {DBL}},
        {"single, double, trailing single", {{S, 0}, {D, 150}, {S, 200}}, {DBL}},
        {"two quick singles from a tray without doubles", {{S, 0}, {S, 200}}, {DBL}},
        {"three quick singles make one double", {{S, 0}, {S, 200}, {S, 350}}, {DBL}},
        {"four quick singles make two doubles", {{S, 0}, {S, 100}, {S, 200}, {S, 300}}, {DBL, DBL}},
        {"slow singles", {{S, 0}, {S, 1000}, {S, 2000}}, {}},
        {"right button", {{C, 0}}, {RB}},
        {"right button between singles breaks the pair", {{S, 0}, {C, 100}, {S, 200}}, {RB}},
        {"middle button between singles breaks the pair", {{S, 0}, {M, 100}, {S, 200}}, {}},
        {"two reported doubles in a row", {{S, 0}, {D, 100}, {S, 450}, {D, 500}}, {DBL, DBL}},
        {"a tray that reports doubles is not read from single pairs",
         {{S, 0}, {D, 100}, {S, 3000}, {S, 3100}},
         {DBL}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 400 ms is the pairing window: singles 200 ms apart pair up, while singles 1000 ms apart
        // do not.
        TrayClickFilter filter(400);
        std::vector<unsigned> delivered;
        for (const Report& r : c.reports) {
            if (auto message = filter.Feed(r.click, r.atMs)) delivered.push_back(*message);
        }
        EXPECT_EQ(delivered, c.delivered);
    }
}

// Records WM_TRAY_NOTIFY as the frame would receive it.
class NotifyReceiver : public QObject {
public:
    // Each WM_TRAY_NOTIFY lParam, in the order it arrived.
    std::vector<std::intptr_t> lParams;

protected:
    void customEvent(QEvent* e) override {
        // asMessage gives null for events that are not message events, so other custom events are
        // ignored.
        if (auto* m = asMessage(e); m && m->message() == WM_TRAY_NOTIFY)
            lParams.push_back(m->lParam());
    }
};

// Trigger followed by DoubleClick yields one double-click message, MiddleClick yields none and
// Context yields the right-button message. The signal is seen at once, but the frame's copies
// arrive only through the event loop, hence SpinUntil. The lParam carries the same message number.
TEST(TrayIcon, ReportsOnlyTheFrameMouseMessages) {
    TrayIcon tray([] { return false; }, 1000);
    NotifyReceiver frame;
    tray.SetNotifyTarget(&frame);
    std::vector<unsigned> messages;
    QObject::connect(&tray, &TrayIcon::mouseMessage, [&](unsigned m) { messages.push_back(m); });

    emit tray.Platform()->activated(QSystemTrayIcon::Trigger);
    emit tray.Platform()->activated(QSystemTrayIcon::DoubleClick);
    emit tray.Platform()->activated(QSystemTrayIcon::MiddleClick);
    emit tray.Platform()->activated(QSystemTrayIcon::Context);

    EXPECT_EQ(messages, (std::vector<unsigned>{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));
    ASSERT_TRUE(SpinUntil([&] { return frame.lParams.size() == 2; }));
    EXPECT_EQ(frame.lParams, (std::vector<std::intptr_t>{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));
}

TEST(TrayIcon, StateChangesIconButNeverTheTip) {
    TrayIcon tray([] { return false; }, 1000);
    // The tip is built through a CP932 round trip, as the program keeps its texts. It stays the
    // same across state changes.
    const QString tip = FromCp932(utf8ToCp932("Kestrel for Intranet"));
    EXPECT_EQ(tray.State(), TrayState::Starting);
    EXPECT_EQ(tray.IconId(), IDI_APP);
    EXPECT_EQ(tray.Platform()->toolTip(), tip);

    const QImage before = tray.Platform()->icon().pixmap(32, 32).toImage();
    tray.SetState(TrayState::NewsAndMail);
    EXPECT_EQ(tray.IconId(), IDI_NEWS_AND_MAIL);
    // Comparing the 32-pixel images proves the platform icon was actually replaced, not just the
    // stored id.
    EXPECT_NE(tray.Platform()->icon().pixmap(32, 32).toImage(), before);
    EXPECT_EQ(tray.Platform()->toolTip(), tip);
}

// While no tray exists, the icon is hidden and Watching is true. When the probe turns true, the
// icon shows, availabilityChanged(true) fires once and watching stops. Later loss is seen only
// through Recheck.
TEST(TrayIcon, TrayAppearingAfterStartGetsTheIcon) {
    std::atomic<bool> trayThere{false};
    TrayIcon tray([&] { return trayThere.load(); }, 5);
    std::vector<bool> changes;
    QObject::connect(&tray, &TrayIcon::availabilityChanged,
                     [&](bool now) { changes.push_back(now); });
    EXPECT_FALSE(tray.Available());
    EXPECT_FALSE(tray.Platform()->isVisible());

    EXPECT_TRUE(tray.Watching());

    trayThere = true;
    ASSERT_TRUE(SpinUntil([&] { return tray.Available(); }));
    EXPECT_TRUE(tray.Platform()->isVisible());
    EXPECT_EQ(changes, std::vector<bool>{true});
    // Docked: nothing wakes by time any more.
    EXPECT_FALSE(tray.Watching());

    // A panel restart takes the tray away; the frame learns it when it asks before hiding.
    trayThere = false;
    // Waits long enough for a running watch to notice the loss; Available still being true shows
    // none ran.
    test::SpinFor(30);
    EXPECT_TRUE(tray.Available());
    // Recheck asks the probe again: it returns false, hides the icon, emits false and starts
    // watching again.
    EXPECT_FALSE(tray.Recheck());
    EXPECT_FALSE(tray.Platform()->isVisible());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // Gone, it is looked for again by time.
    EXPECT_TRUE(tray.Watching());
    trayThere = true;
    ASSERT_TRUE(SpinUntil([&] { return tray.Available(); }));
    EXPECT_TRUE(tray.Platform()->isVisible());
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

// The probe runs exactly once, at construction, and a tray found then starts no watching: 50 ms
// later the count is still 1.
TEST(TrayIcon, ATrayThereAtStartIsNeverWatched) {
    int probes = 0;
    TrayIcon tray(
        [&] {
            ++probes;
            return true;
        },
        5);
    EXPECT_TRUE(tray.Available());
    EXPECT_FALSE(tray.Watching());
    test::SpinFor(50);
    EXPECT_EQ(probes, 1);
}

// After Remove, the icon stays hidden even when the tray goes away and comes back.
TEST(TrayIcon, RemovedIconStaysOffWhenTrayReturns) {
    std::atomic<bool> trayThere{true};
    TrayIcon tray([&] { return trayThere.load(); }, 5);
    ASSERT_TRUE(tray.Platform()->isVisible());
    tray.Remove();
    EXPECT_FALSE(tray.Platform()->isVisible());
    trayThere = false;
    test::SpinFor(30);
    trayThere = true;
    test::SpinFor(30);
    EXPECT_FALSE(tray.Platform()->isVisible());
}

}  // namespace
}  // namespace kestrel
