#include "services/video/frames/display_delay.h"
#include "services/video/frames/frame_pool.h"
#include "services/video/frames/time_code.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <thread>

namespace zv {
namespace {

using testing::ElementsAre;
using testing::Pair;

ZVVFramePtr frameAt(double arrival = 0) {
    return std::make_shared<ZVVFrame>(std::make_shared<PixelBuffer>(PixelFormat::nv12Video, 2, 2), arrival, arrival, 0);
}

struct Recorder : ZVVFrameSink {
    void zvvBus(ZVVFrameBus&, const ZVVFramePtr& frame, ZVVState state) override { calls.emplace_back(frame, state); }
    std::vector<std::pair<ZVVFramePtr, ZVVState>> calls;
};

TEST(FrameBus, GivesABusySinkOnlyTheNewestAndALeavingOneNothing) {
    const auto bus = std::make_shared<ZVVFrameBus>();
    Recorder sink;
    Subscription registration = bus->addSink(sink);
    test::drain();

    const ZVVFramePtr newest = frameAt();
    std::jthread([&] {
        bus->setState(ZVVState::live);
        for (const auto& frame : {frameAt(), newest}) bus->publish(frame);
    }).join();
    test::drain();
    EXPECT_EQ(bus->coalesced(), 2U);
    EXPECT_EQ(ZVVFrame::liveCount(), 1);

    bus->setState(ZVVState::live);
    test::drain();
    bus->publish(nullptr);
    registration.reset();
    test::drain();
    EXPECT_THAT(sink.calls, ElementsAre(Pair(nullptr, ZVVState::off), Pair(newest, ZVVState::live)));
    EXPECT_EQ(bus->sinkCount(), 0U);
}

TEST(FramePool, InterleavesPlanarChromaOfAnySizeAndReusesItsBuffers) {
    const std::uint8_t luma[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    const std::uint8_t cb[] = {10, 11, 12, 13};
    const std::uint8_t cr[] = {20, 21, 22, 23};
    const PixelView planar{PixelFormat::i420, 3, 3, {{{luma, 4}, {cb, 2}, {cr, 2}}}};
    ZVVPool pool;

    const PixelView copy = pool.frameFromBuffer(planar, 0, 0, 0)->pixelBuffer->view();
    const ZVVFramePtr again = pool.frameFromBuffer(planar, 0, 0, 0);
    ASSERT_EQ(again->pixelBuffer->view().planes[0].data, copy.planes[0].data);
    EXPECT_EQ(copy.format, PixelFormat::nv12Video);
    EXPECT_THAT(std::span(copy.planes[0].row(2), 3), ElementsAre(7, 8, 9));
    EXPECT_THAT(std::span(copy.planes[1].row(1), 4), ElementsAre(12, 22, 13, 23));
    EXPECT_EQ(pool.frameFromBuffer({}, 0, 0, 0), nullptr);
}

TEST(TimeCode, ShowsMillisecondsUnderACheck) {
    PixelBuffer picture(PixelFormat::nv12Video, 32, 35);
    zvv_tc_write_nv12(picture, 1.0);
    std::vector<int> white;
    for (int bar = 0; bar < 32; ++bar) {
        if (picture.row(0, 0)[bar] == 235) white.push_back(bar);
    }
    EXPECT_THAT(white, ElementsAre(3, 5, 6, 7, 8, 9, 25, 26, 27, 30));
    EXPECT_EQ(picture.row(0, 1)[3], 0);
}

TEST(DisplayDelay, HoldsVideoBackByTheAudioLatencyWhilePlaying) {
    test::ManualClock clock;
    const auto bus = std::make_shared<ZVVFrameBus>();
    ZVVDelay delay(bus, clock);
    const auto ageShownAfter = [&](int tenths) {
        for (int tenth = 0; tenth < tenths; ++tenth) {
            delay.push(frameAt(clock.uptime()));
            clock.advance(0.1);
        }
        return clock.uptime() - bus->lastFrame()->arrival;
    };

    delay.aLogic = 0.5;
    delay.playAtHostTime(clock.uptime() + 0.5);
    delay.stopAtHostTime(clock.uptime() + 0.2);
    EXPECT_NEAR(ageShownAfter(10), 0.1, 1e-6) << "the stop cancelled the play";
    EXPECT_EQ(delay.shown(), 10U);

    delay.playAtHostTime(clock.uptime());
    EXPECT_NEAR(ageShownAfter(10), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(delay.currentDv(), 0.42);
    delay.lvOverride = 0;
    ageShownAfter(10);
    EXPECT_NEAR(delay.currentDv(), 0.47, 0.001);
    EXPECT_LE(delay.queued(), 9U);

    delay.stopAtHostTime(clock.uptime());
    EXPECT_NEAR(ageShownAfter(1), 0.1, 1e-6);
    delay.shutdown();
    EXPECT_NEAR(ageShownAfter(100), 10.1, 1e-6);
    EXPECT_EQ(delay.queued(), 96U);
}

} // namespace
} // namespace zv
