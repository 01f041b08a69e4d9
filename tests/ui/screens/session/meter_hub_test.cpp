#include "ui/screens/session/demo_session.h"

namespace zv::test {
namespace {

MeterFrame micAt(double db) {
    MeterFrame frame;
    frame.micPre = {.valid = true, .left = {db}};
    return frame;
}

TEST(MeterHub, FeedsEachSourceFromItsPoint) {
    MeterHub hub;
    MeterFrame frame;
    frame.micPre = {.valid = true, .left = {-10, -9, -20}, .right = {-14, -6, -25, true}};
    frame.talk = {.valid = true, .left = {-36}};
    hub.apply(frame, {}, false);
    EXPECT_EQ(hub.mic.reading(), ZVMeterReading(-10, -25, -6, true));
    EXPECT_EQ(hub.simple.reading().peakDB, 0);
    EXPECT_LE(hub.micFader.reading().left.peakDB, ZVMeterReading::floorDB);
    EXPECT_EQ(hub.cue("talk").reading().right.peakDB, -36);
    EXPECT_NEAR(hub.producerVoice.level(), 0.5, 1e-6);

    hub.apply(frame, {}, true);
    EXPECT_EQ(hub.micFader.reading().right.peakDB, -14);
}

TEST(MeterHub, ChangesItsLabelsAtMostFourTimesASecond) {
    MeterHub hub;
    hub.apply(micAt(-59.6), 10, false);
    EXPECT_EQ(hub.labels->mic, -60);
    EXPECT_EQ(hub.labels->micPeak, -59.6);
    hub.apply(micAt(-60), 10.1, false);
    EXPECT_EQ(hub.labels->mic, -60);
    hub.apply(micAt(-60), 10.25, false);
    EXPECT_EQ(hub.labels(), MeterHub::Labels{});
}

TEST(MeterHub, PollsOnlyWhileStartedAndVisible) {
    DemoSession session;
    ZVIdleGovernor governor([] { return true; });
    MeterHub hub(session.clock, &governor);
    session.backend->meterFrame = micAt(-20);
    hub.start(*session.model);
    EXPECT_EQ(hub.labels->mic, -20);

    governor.setOverride(false);
    session.backend->meterFrame = micAt(-5);
    session.clock.advance(1);
    EXPECT_EQ(hub.labels->mic, -20);
    governor.setOverride(true);
    EXPECT_EQ(hub.labels->mic, -5);
    session.backend->meterFrame = micAt(-8);
    session.clock.advance(1);
    EXPECT_EQ(hub.labels->mic, -8);

    hub.stop();
    governor.setOverride(false);
    governor.setOverride(true);
    EXPECT_FALSE(hub.running());
}

} // namespace
} // namespace zv::test
