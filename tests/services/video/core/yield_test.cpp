#include "services/video/core/yield.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

class Yield : public testing::Test {
protected:
    static constexpr double kTick = 0.0625;

    bool step() {
        in.t += kTick;
        return zvv_yield_step(state, in, out);
    }
    void run(double seconds) {
        for (const double end = in.t + seconds; in.t < end;) step();
    }
    /// How long the pause lasts once the queue has emptied.
    double pauseOnce(bool byLateFrame = false) {
        byLateFrame ? ++in.late : in.q_ms = 60;
        step();
        EXPECT_THAT(out, testing::FieldsAre(kYieldPaused, false, 0, testing::_, testing::_));
        in.q_ms = 0;
        const double start = in.t + kTick;
        while (state.paused) step();
        return in.t - start;
    }

    zvv_yield state = zvv_yield_init();
    zvv_yin in{.t = 1000, .linked = true, .q_ms = 0, .rtt_ms = 20, .late = 0};
    zvv_yout out;
};

TEST_F(Yield, LeavesACleanLinkAloneEvenAtTheFirstCountOfNoLateFrames) {
    in = {.t = 1000};
    run(5);
    in = {.t = in.t, .linked = true, .q_ms = 0, .rtt_ms = 20, .late = 0};
    run(5);
    EXPECT_THAT(out, testing::FieldsAre(0, true, 1800, 1, 0));
    EXPECT_EQ(state.rate_changes + state.pauses, 0U);
}

TEST_F(Yield, ResumesLowAfterAPauseAndClimbsBack) {
    EXPECT_EQ(pauseOnce(), 1);
    EXPECT_THAT(out, testing::FieldsAre(2, true, 350, 2, testing::_));
    run(4);
    EXPECT_EQ(out.level, 1);
    run(10);
    EXPECT_THAT(out, testing::FieldsAre(0, true, 1800, 1, 0));
}

TEST_F(Yield, HoldsRepeatedPausesLongerUntilThingsAreQuiet) {
    for (const double hold : {1, 2, 10, 20, 20}) EXPECT_EQ(pauseOnce(), hold);
    run(120);
    EXPECT_EQ(pauseOnce(), 1);
}

TEST_F(Yield, StaysPausedWhileTheLinkIsDown) {
    in.q_ms = 60;
    step();
    in = {.t = in.t, .linked = false, .q_ms = 0, .rtt_ms = 20};
    run(10);
    EXPECT_THAT(out, testing::FieldsAre(kYieldPaused, false, 0, 1, yield_reason::linkDown));
}

TEST_F(Yield, ActsOnWhereTheQueueIsHeading) {
    in.q_ms = 30 - 100 * kTick;
    step();
    in.q_ms = 30;
    EXPECT_TRUE(step());
    EXPECT_THAT(out, testing::FieldsAre(2, true, 350, 2, yield_reason::queueLow | yield_reason::queueGrowing));
}

TEST_F(Yield, BacksOffStepByStepUnderALongerRoundTrip) {
    run(2);
    in.rtt_ms = 80;
    run(0.75);
    EXPECT_DOUBLE_EQ(out.max_kbps, 1800 * 0.85);
    run(3);
    EXPECT_LT(out.max_kbps, 900);
    EXPECT_EQ(out.level, 0) << "the picture holds its size for a while";
    run(10);
    EXPECT_THAT(out, testing::FieldsAre(2, true, 250, 2, yield_reason::roundTripExcess));
}

TEST_F(Yield, CapsTheCeilingForTwoMinutesAfterThreeLateFrames) {
    for (int pause = 0; pause < 3; ++pause) EXPECT_GE(pauseOnce(true) + kTick, 1.2);
    run(119);
    EXPECT_NEAR(out.max_kbps, 891, 9);
    run(30);
    EXPECT_EQ(out.max_kbps, 1800);
}

TEST_F(Yield, MeasuresNothingWhileIdleAndThenStartsAfresh) {
    pauseOnce();
    in.idle = true;
    in.q_ms = 500;
    EXPECT_FALSE(step());
    EXPECT_THAT(out, testing::FieldsAre(2, true, 350, 2, yield_reason::idle));
    in.q_ms = 0;
    run(5);
    in.idle = false;
    EXPECT_TRUE(step());
    EXPECT_THAT(out, testing::FieldsAre(1, true, 800, 4.0 / 3, testing::_));
}

} // namespace
} // namespace zv
