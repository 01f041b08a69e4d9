#include "base/audio/apply_feedback.h"

#include "support/qt/manual_clock.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using enum ZVApplyPhase;

class ApplyFeedback : public testing::Test {
protected:
    using Phases = std::map<char, ZVApplyPhase>;

    ApplyFeedback() {
        feedback.commit = [this] { calls += "commit "; };
        feedback.retryCommit = [this] { calls += "retry "; };
        feedback.check = [this](double) { return answer; };
    }

    Phases phasesAfter(double seconds) {
        clock.advance(seconds);
        return feedback.phases();
    }

    test::ManualClock clock;
    ZVApplyFeedback<char> feedback{true, clock};
    ZVApplyCheck answer = ZVApplyCheck::ok;
    std::string calls;
};

TEST_F(ApplyFeedback, ABurstIsCommittedOnceAndShownAsAppliedForAWhile) {
    for (const char key : {'a', 'b', 'a'}) {
        feedback.changed({key});
        clock.advance(0.5);
    }
    EXPECT_EQ(calls, "");
    EXPECT_EQ(phasesAfter(0.25), (Phases{{'a', applied}, {'b', applied}}));
    EXPECT_EQ(calls, "commit ");

    feedback.changed({'c'});
    EXPECT_EQ(phasesAfter(0.9), (Phases{{'c', applying}}));
    EXPECT_EQ(feedback.commits(), 2);
    EXPECT_EQ(phasesAfter(2.5), (Phases{{'c', applied}}));
    EXPECT_EQ(phasesAfter(0.3), Phases{});
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ApplyFeedback, TimesOutUnlessTheSystemIsBusyAndCanBeRetried) {
    answer = ZVApplyCheck::deferred;
    feedback.changed({'a'});
    feedback.retry();
    clock.advance(20);
    answer = ZVApplyCheck::pending;
    EXPECT_EQ(phasesAfter(4.8), (Phases{{'a', applying}}));
    EXPECT_EQ(phasesAfter(0.4), (Phases{{'a', failed}}));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    answer = ZVApplyCheck::ok;
    feedback.retry();
    EXPECT_EQ(phasesAfter(0.9), (Phases{{'a', applying}}));
    EXPECT_EQ(calls, "commit retry ");
    answer = ZVApplyCheck::idle;
    EXPECT_EQ(phasesAfter(0.2), Phases{});
}

} // namespace
} // namespace zv
