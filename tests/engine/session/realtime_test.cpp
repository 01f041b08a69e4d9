#include "support/engine/busy_core.h"
#include "support/realtime/realtime_guard.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

TEST(AudioCallback, NeitherAllocatesNorLocks) {
    ASSERT_GT(watchRealtime([] { zv_rsv_new().reset(); }).heapCalls, 0U) << "the guard sees nothing";

    BusyCore core;
    RealtimeViolations total;
    const auto watched = [&](const std::function<void()>& callback) {
        const RealtimeViolations seen = watchRealtime(callback);
        total.heapCalls += seen.heapCalls;
        total.locks += seen.locks;
    };
    while (core.step(watched)) {}

    EXPECT_GT(core.substitutedFrames(), CoreRig::kRate);
    EXPECT_EQ(total.heapCalls, 0U);
    EXPECT_EQ(total.locks, 0U);
}

} // namespace
} // namespace zv::test
