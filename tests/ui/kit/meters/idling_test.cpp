#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "ui/kit/meters/idle_governor.h"
#include "ui/kit/meters/ticker.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Ticker, RunsOnlyWhileOneOfItsViewsIsShown) {
    test::ManualClock time;
    ZVTicker ticker(0.125, time);
    QWidget first;
    auto second = std::make_unique<QWidget>();
    int refreshes = 0;
    new ZVTicking(&first, ticker, [&] { ++refreshes; });
    new ZVTicking(second.get(), ticker, [] {});
    EXPECT_FALSE(ticker.isRunning());

    first.show();
    second->show();
    refreshes = 0;
    time.advance(1);
    first.hide();
    time.advance(1);
    EXPECT_EQ(refreshes, 8);
    EXPECT_EQ(ticker.n(), 16);

    second.reset();
    EXPECT_EQ(time.pendingTimers(), 0);
    EXPECT_EQ(&ZVTicker::every(0.125), &ZVTicker::every(0.125));
}

TEST(IdleGovernor, TellsOnlyRealChangesAndTheOverrideWins) {
    ZVIdleGovernor governor([] { return true; });
    std::vector<bool> heard;
    ZVIdleToken token = governor.observe([&](bool visible) { heard.push_back(visible); });

    governor.handle(os::DesktopEvent::screenSlept);
    governor.handle(os::DesktopEvent::sessionResigned);
    governor.setOverride(true);
    governor.setOverride({});
    governor.handle(os::DesktopEvent::screenWoke);
    governor.handle(os::DesktopEvent::sessionActivated);
    token.reset();
    governor.setOverride(false);
    EXPECT_EQ(heard, (std::vector{false, true, false, true}));
}

TEST(IdleGovernor, FollowsTheWindowsThatHaveATitleBar) {
    const ZVIdleGovernor& governor = ZVIdleGovernor::shared();
    QWidget banner(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    QWidget window;
    banner.show();
    window.show();
    EXPECT_TRUE(test::spinUntil([&] { return governor.visible(); }));
    window.showMinimized();
    EXPECT_TRUE(test::spinUntil([&] { return !governor.visible(); }));
    window.showNormal();
    EXPECT_TRUE(test::spinUntil([&] { return governor.visible(); }));
    window.close();
    EXPECT_TRUE(test::spinUntil([&] { return !governor.visible(); }));
}

} // namespace
} // namespace zv
