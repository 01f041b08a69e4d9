#include "os/desktop/desktop_watch.h"
#include "os/desktop/motion.h"
#include "os/desktop/power.h"
#include "support/basics/journal.h"
#include "support/desktop/fake_desktop.h"

#include <gmock/gmock.h>

namespace zv::os {
namespace {

TEST(Desktop, WithoutABusOrItsServicesEverythingIsUnknown) {
    const auto expectUnknown = [] {
        EXPECT_EQ(isLidClosed(), std::nullopt);
        EXPECT_EQ(isScreenAsleep(), std::nullopt);
        EXPECT_FALSE(inhibitIdleSleep("take"));
        EXPECT_FALSE(inhibitScreenSaver("take"));
        EXPECT_FALSE(desktopReducesMotion());
        const DesktopWatch watch([](DesktopEvent) { ADD_FAILURE(); });
    };
    expectUnknown();
    const test::PrivateBus bus;
    expectUnknown();
}

TEST(Desktop, InhibitionsLastAsLongAsTheirObjects) {
    const test::PrivateBus bus;
    test::FakeDesktop desktop(bus);
    auto system = inhibitIdleSleep("take");
    auto screen = inhibitScreenSaver("take");
    EXPECT_TRUE(desktop.idleSleepInhibited());
    EXPECT_TRUE(desktop.screenSaverInhibited());
    system.reset();
    screen.reset();
    EXPECT_TRUE(test::waitUntil([&] { return !desktop.idleSleepInhibited() && !desktop.screenSaverInhibited(); }));
}

TEST(Desktop, MotionIsReducedOnlyWhenTheDesktopTurnsAnimationsOff) {
    const test::PrivateBus bus;
    test::FakeDesktop desktop(bus);
    EXPECT_FALSE(desktopReducesMotion());
    desktop.setAnimations(false);
    EXPECT_TRUE(desktopReducesMotion());
    desktop.setAnimations(true);
    EXPECT_FALSE(desktopReducesMotion());
}

TEST(Desktop, TheWatchReportsSleepScreenAndSessionOnceEach) {
    const test::PrivateBus bus;
    test::FakeDesktop desktop(bus);
    test::Journal<DesktopEvent> events;
    const DesktopWatch watch([&](DesktopEvent event) { events.add(event); });

    desktop.sleepAndWake();
    ASSERT_TRUE(events.waitForCount(2));
    desktop.setScreenAsleep(true);
    desktop.setScreenAsleep(true);
    EXPECT_EQ(isScreenAsleep(), true);
    EXPECT_EQ(isLidClosed(), false);
    desktop.setScreenAsleep(false);
    ASSERT_TRUE(events.waitForCount(4));
    desktop.setSessionActive(false);
    ASSERT_TRUE(events.waitForCount(5));

    using enum DesktopEvent;
    EXPECT_THAT(events.entries(), testing::ElementsAre(willSleep, didWake, screenSlept, screenWoke, sessionResigned));
}

} // namespace
} // namespace zv::os
