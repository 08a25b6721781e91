#include <gtest/gtest.h>

#include "desktop/DbusScreenSaver.h"
#include "tests/fakes/PrivateSessionBus.h"
#include "tests/fakes/StandInScreenSaver.h"
#include "tests/support/Spin.h"

using kestrel::DbusScreenSaver;
using kestrel::test::SpinFor;
using kestrel::test::SpinUntil;
using kestrel::test::StandInScreenSaver;

namespace {

// Poll as the view does, once per slice, until the answer is what we want.
bool PollUntil(DbusScreenSaver& saver, bool want, int ms = 5000) {
    return SpinUntil(
        [&] {
            SpinFor(5);
            return saver.IsActive() == want;
        },
        ms);
}

}  // namespace

TEST(DbusScreenSaverTest, EmptyBusCostsNoCallsAndNeverRuns) {
    DbusScreenSaver saver;
    SpinFor(100);
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(saver.IsActive());
    saver.Close();
    EXPECT_EQ(saver.CallsMade(), 0);
    EXPECT_TRUE(saver.CurrentService().isEmpty());
    EXPECT_FALSE(saver.NeedsPoll());
}

TEST(DbusScreenSaverTest, FollowsAnAnnouncingSaverByItsSignalsAndAsksOnlyWhenItAppears) {
    DbusScreenSaver saver;
    int changes = 0;
    saver.OnChange([&] { ++changes; });
    SpinFor(50);
    StandInScreenSaver standIn;
    standIn.active = true;  // already running when it comes onto the bus
    // KDE's second path: the question on the usual path fails and is asked again on the other.
    ASSERT_TRUE(standIn.Publish(QStringLiteral("org.freedesktop.ScreenSaver"),
                                QStringLiteral("/ScreenSaver"), QStringLiteral("late")));
    ASSERT_TRUE(SpinUntil([&] { return saver.IsActive(); }));
    EXPECT_EQ(saver.CurrentService(), QStringLiteral("org.freedesktop.ScreenSaver"));
    EXPECT_FALSE(saver.NeedsPoll());
    EXPECT_GE(changes, 1);
    const int calls = saver.CallsMade();
    EXPECT_EQ(calls, 2);
    for (int i = 0; i < 100; ++i) saver.IsActive();
    SpinFor(50);
    EXPECT_EQ(saver.CallsMade(), calls);  // looking costs nothing: the signals tell

    int before = changes;
    standIn.Announce(false);
    ASSERT_TRUE(SpinUntil([&] { return !saver.IsActive(); }));
    EXPECT_EQ(changes, before + 1);
    standIn.Announce(true);
    ASSERT_TRUE(SpinUntil([&] { return saver.IsActive(); }));

    // Ended from here: still running until the saver itself says it stopped.
    saver.Close();
    ASSERT_TRUE(SpinUntil([&] { return standIn.setCalls == 1; }));
    EXPECT_TRUE(SpinUntil([&] { return !saver.IsActive(); }));
    EXPECT_EQ(saver.CallsMade(), calls + 1);

    standIn.Announce(true);
    ASSERT_TRUE(SpinUntil([&] { return saver.IsActive(); }));
    before = changes;
    standIn.Withdraw();
    EXPECT_TRUE(SpinUntil([&] { return saver.CurrentService().isEmpty(); }));
    EXPECT_FALSE(saver.IsActive());
    EXPECT_GT(changes, before);
}

TEST(DbusScreenSaverTest, OnlyTheCurrentSaverCountsAndOneWithoutSignalsIsPolled) {
    StandInScreenSaver cinnamon;
    StandInScreenSaver mate;
    StandInScreenSaver gnome;
    ASSERT_TRUE(cinnamon.Publish(QStringLiteral("org.cinnamon.ScreenSaver"),
                                 QStringLiteral("/org/cinnamon/ScreenSaver"),
                                 QStringLiteral("cinnamon")));
    ASSERT_TRUE(mate.Publish(QStringLiteral("org.mate.ScreenSaver"),
                             QStringLiteral("/org/mate/ScreenSaver"), QStringLiteral("mate")));
    ASSERT_TRUE(gnome.Publish(QStringLiteral("org.gnome.ScreenSaver"),
                              QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("gnome")));
    DbusScreenSaver saver;
    ASSERT_TRUE(SpinUntil(
        [&] { return saver.CurrentService() == QStringLiteral("org.gnome.ScreenSaver"); }));
    EXPECT_FALSE(saver.NeedsPoll());
    mate.Announce(true);  // MATE runs, but GNOME is the one followed
    cinnamon.active = true;
    SpinFor(100);
    EXPECT_FALSE(saver.IsActive());
    gnome.Announce(true);
    EXPECT_TRUE(SpinUntil([&] { return saver.IsActive(); }));

    // GNOME gone: MATE takes over and is asked where it stands.
    gnome.Withdraw();
    ASSERT_TRUE(SpinUntil(
        [&] { return saver.CurrentService() == QStringLiteral("org.mate.ScreenSaver"); }));
    EXPECT_TRUE(SpinUntil([&] { return saver.IsActive(); }));

    // Cinnamon sends no signal: it is polled, errors count as not running.
    int changes = 0;
    saver.OnChange([&] { ++changes; });
    mate.Withdraw();
    ASSERT_TRUE(SpinUntil(
        [&] { return saver.CurrentService() == QStringLiteral("org.cinnamon.ScreenSaver"); }));
    EXPECT_TRUE(saver.NeedsPoll());
    EXPECT_GE(changes, 1);  // the watch learns that it has to poll now
    EXPECT_TRUE(PollUntil(saver, true));
    cinnamon.active = false;
    EXPECT_TRUE(PollUntil(saver, false));
    cinnamon.active = true;
    cinnamon.fail = true;
    EXPECT_TRUE(PollUntil(saver, false));
    cinnamon.fail = false;
    // A service that never answers: each poll returns at once, and no second call is started
    // while the first is outstanding.
    cinnamon.silent = true;
    SpinFor(50);
    const int before = saver.CallsMade();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(saver.IsActive());
    EXPECT_LE(saver.CallsMade(), before + 1);
    cinnamon.silent = false;
}

[[maybe_unused]] ::testing::Environment* const kBus =
    ::testing::AddGlobalTestEnvironment(new kestrel::test::PrivateSessionBus);
