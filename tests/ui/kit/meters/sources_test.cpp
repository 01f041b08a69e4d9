#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "ui/kit/meters/layer_batch.h"
#include "ui/kit/meters/meter_source.h"
#include "ui/kit/meters/mix_reduction.h"
#include "ui/kit/meters/peak_catcher.h"
#include "ui/kit/meters/voice_level.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

struct Listener : ZVLiveListener {
    void liveChanged() override {
        ++calls;
        if (then) then();
    }
    int calls = 0;
    std::function<void()> then;
};

struct MeterSources : testing::Test {
    test::ManualClock time;
    ZVMeterClock clock{time};
};

TEST_F(MeterSources, ChannelsHoldSeparatelyAndOnlyTheClipIsObserved) {
    ZVStereoSource source(ZVStereoReading::silent, clock);
    std::vector<bool> clips;
    const Observation lamp([&] { clips.push_back(source.clip()); });
    const ZVMeterReading quiet(-50);

    source.feed({ZVMeterReading(0, {}, {}, true), quiet}, time.uptime());
    EXPECT_FALSE(clock.isRunning()) << "a rise leaves nothing to settle";
    settle();
    source.feed({quiet, quiet}, time.uptime());
    time.advance(1);
    source.feed({quiet, ZVMeterReading(-3)}, time.uptime());
    source.feed({quiet, quiet}, time.uptime());
    time.advance(1);

    EXPECT_NEAR(source.reading().left.holdDB, -25, 0.3);
    EXPECT_EQ(source.reading().right.holdDB, -3);
    EXPECT_EQ(source.raw().right, quiet);
    EXPECT_EQ(clips, (std::vector{false, true, false}));
}

TEST_F(MeterSources, AStepJustAfterAFeedIsSkippedAndAFeedWithoutATimeIsDirect) {
    ZVMeterSource source(ZVMeterReading::silent, clock);
    source.feed(ZVMeterReading(-10), 0);
    source.feed(ZVMeterReading(-40), 0.1);
    clock.fire(0.11);
    EXPECT_EQ(source.reading().peakDB, -11.25);

    source.feed(ZVMeterReading(-200));
    EXPECT_EQ(source.reading().peakDB, -200);
    clock.fire(1);
    EXPECT_FALSE(clock.isRunning());
}

TEST_F(MeterSources, SourcesAndListenersMayGoAwayAtAnyTime) {
    auto source = std::make_unique<ZVMeterSource>(ZVMeterReading(0), clock);
    Listener first;
    auto second = std::make_unique<Listener>();
    second->then = [] { ADD_FAILURE() << "called after its end"; };
    first.then = [&] { second.reset(); };
    source->subscribe(first);
    source->subscribe(first);
    source->subscribe(*second);

    source->feed(ZVMeterReading(-40), time.uptime());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(source->listenerCount(), 1);

    first.then = [&] { source.reset(); };
    time.advance(0.1);
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(LayerBatch, NestedBatchesCommitOnceAndOnlyWhenSomethingWasWritten) {
    QWidget widget;
    const auto write = [&] { ZVLayerBatch::damage(widget, QRect(0, 0, 1, 1)); };
    const auto commits = ZVLayerBatch::commits;
    const auto unbatched = ZVLayerBatch::unbatched;

    EXPECT_EQ(ZVLayerBatch::run([] { return 7; }), 7);
    const auto failing = [&] {
        ZVLayerBatch::run(write);
        ZVLayerBatch::run(write);
        throw std::runtime_error("failed");
    };
    EXPECT_THROW(ZVLayerBatch::run(failing), std::runtime_error);
    write();
    EXPECT_EQ(ZVLayerBatch::commits, commits + 1);
    EXPECT_EQ(ZVLayerBatch::unbatched, unbatched + 1);
}

TEST(VoiceLevel, SmoothsAndAbsorbsBadInput) {
    ZVVoiceLevel voice(0.1, NAN);
    voice.push(5, 10);
    EXPECT_NEAR(voice.level(), 0.1535, 1e-4);
    voice.push(1, 9);
    EXPECT_NEAR(voice.level(), 0.1535, 1e-4);
    EXPECT_EQ(ZVVoiceLevel::normalized(-30, -60, 0), 0.5);
    EXPECT_EQ(ZVVoiceLevel::normalized(NAN, -60, 0), 0);
}

TEST(MixReduction, IgnoresSmallChangesAndEasesToExactlyZero) {
    ZVMixReduction reduction;
    const std::pair<double, double> feeds[] = {{0.05, 0}, {3, 3}, {3.05, 3}, {3.1, 3.1}, {NAN, 0}, {-2, 0}};
    for (const auto& [fed, held] : feeds) {
        reduction.feed(fed);
        EXPECT_EQ(reduction.db(), held) << fed;
    }
    reduction.shown(0);
    reduction.feed(6);
    EXPECT_NEAR(reduction.shown(0.025), 3.793, 1e-3);
    reduction.shown(10);
    reduction.feed(0);
    EXPECT_NEAR(reduction.shown(10.1), 2.207, 1e-3);
    EXPECT_FALSE(reduction.settled());
    EXPECT_EQ(reduction.shown(10.5), 0);
    EXPECT_TRUE(reduction.settled());
    EXPECT_EQ(ZVGainRing::sweep(20), 270);
}

TEST(PeakCatcher, SeesAPeakBetweenTwoReadsAndStopsByItself) {
    test::ManualClock time;
    ZVPeakCatcher catcher(0.15, time);
    std::optional<ZVStereoReading> level = ZVStereoReading(ZVMeterReading(-40));
    const auto read = [&] { return catcher.read([&] { return level; }); };

    read();
    level = ZVStereoReading(ZVMeterReading(-3, {}, {}, true));
    time.advance(0.02);
    level = ZVStereoReading(ZVMeterReading(-40));
    time.advance(0.105);
    EXPECT_EQ(read()->left, ZVMeterReading(-3, -40, -3, true));
    time.advance(0.125);
    EXPECT_EQ(read(), level);

    level.reset();
    EXPECT_FALSE(read());
    time.advance(0.55);
    EXPECT_EQ(time.pendingTimers(), 0);
}

} // namespace
} // namespace zv
