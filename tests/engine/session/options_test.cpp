#include "support/engine/core_rig.h"
#include "support/system/broken_rule.h"

#include <functional>
#include <utility>

namespace zv::test {
namespace {

TEST(CoreOptions, AreRefusedOnceTheAudioRuns) {
    CoreRig rig;
    ASSERT_GT(rig.perf->take.ioCycles.load(), 0U);
    const std::pair<const char*, std::function<int()>> options[] = {
        {"meters", [&] { return zv_perf_meters_on(*rig.perf, ""); }},
        {"memory of the backing track", [&] { return zv_perf_mem_on(*rig.perf); }},
        {"codec of the backing track", [&] { return zv_perf_minus_codec(*rig.perf, nullptr); }},
    };
    for (const auto& [name, option] : options) {
        SCOPED_TRACE(name);
        EXPECT_BROKEN_RULE(option(), "the core's options are set before the audio runs", { EXPECT_EQ(option(), -1); });
    }
    EXPECT_EQ(rig.perf->mix.meters, nullptr);
}

} // namespace
} // namespace zv::test
