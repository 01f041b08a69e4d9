#include "engine/host/io_watchdog.h"
#include "engine/host/power_hold.h"
#include "support/desktop/fake_desktop.h"
#include "support/log/captured_log.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

TEST(PowerHold, HoldsBothWhileASessionRunsAndWarnsWhenItCannot) {
    const CapturedLog log;
    zv_power hold;
    zv_power_on(hold, log.get(), "performer");
    zv_power_off(hold, log.get());
    EXPECT_EQ(log.count("взялось не полностью (0 из 3)"), 1);
    EXPECT_EQ(log.count("снято"), 0);

    const PrivateBus bus;
    const FakeDesktop desktop(bus);
    zv_power_on(hold, log.get(), "performer");
    EXPECT_TRUE(desktop.idleSleepInhibited() && desktop.screenSaverInhibited());
    zv_power_off(hold, log.get());
    EXPECT_TRUE(waitUntil([&] { return !desktop.idleSleepInhibited() && !desktop.screenSaverInhibited(); }));
}

TEST(IoWatchdog, ReportsEachStallAndEachResumptionOnce) {
    zv_iowd watchdog;
    zv_iowd_init(watchdog, 7, 2, 100);
    using enum IoNews;
    const struct {
        double now;
        std::uint64_t cycles;
        IoNews expected;
    } steps[] = {{101.9, 7, none}, {102.1, 7, neverRan}, {103, 7, none}, {104, 8, resumed}, {105, 9, none},
                 {106.9, 9, none}, {107.1, 9, stalled},  {109, 9, none}, {110, 10, resumed}};
    for (const auto& step : steps) EXPECT_EQ(zv_iowd_step(watchdog, step.cycles, step.now), step.expected) << step.now;
    EXPECT_EQ(watchdog.lastStallSeconds, 5);
}

TEST(IoWatchdog, NamesTheLidOrTheDisplayAsTheLikelyCause) {
    const auto logsCause = [](const char* cause) {
        const CapturedLog log;
        return zv_iowd_log({.thresholdSeconds = 2}, IoNews::stalled, log.get(), "карта") == 1 && log.count(cause) == 1;
    };
    EXPECT_TRUE(logsCause("!!! карта: циклы IO стоят уже 2 с — звук не идёт; состояние дисплея неизвестно"));

    const PrivateBus bus;
    FakeDesktop desktop(bus);
    const struct {
        bool lidClosed, screenAsleep;
        const char* cause;
    } cases[] = {{true, true, "откройте крышку"},
                 {true, false, "внешний дисплей"},
                 {false, true, "разбудите экран"},
                 {false, false, "причина другая"}};
    for (const auto& c : cases) {
        desktop.setLidClosed(c.lidClosed);
        desktop.setScreenAsleep(c.screenAsleep);
        EXPECT_TRUE(logsCause(c.cause)) << c.cause;
    }
}

} // namespace
} // namespace zv::test
