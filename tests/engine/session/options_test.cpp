#include "support/engine/core_rig.h"
#include "support/system/broken_rule.h"

namespace zv::test {
namespace {

TEST(CoreOptions, AreRefusedOnceTheAudioRuns) {
    CoreRig rig;
    ASSERT_GT(rig.perf->take.ioCycles.load(), 0U);
    EXPECT_BROKEN_RULE(zv_perf_meters_on(*rig.perf, ""), "the core's options are set before the audio runs", {
        EXPECT_EQ(zv_perf_meters_on(*rig.perf, ""), -1);
        EXPECT_EQ(zv_perf_mem_on(*rig.perf), -1);
        EXPECT_EQ(rig.perf->mix.meters, nullptr);
    });
}

} // namespace
} // namespace zv::test
