#include "engine/util/silence.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zv {
namespace {

TEST(Silence, IsToldByEverySampleWhateverTheFirstOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiniest = std::numeric_limits<float>::denorm_min();
    struct Case {
        std::string name;
        std::vector<float> samples;
        bool silent;        ///< `isSilent`: zeros of either sign.
        bool positiveZeros; ///< `isPositiveZeros`.
    };
    const std::vector<Case> cases = {
        {"no samples", {}, true, true},
        {"+0 throughout", {0.0F, 0.0F, 0.0F, 0.0F, 0.0F}, true, true},
        {"-0 throughout", {-0.0F, -0.0F, -0.0F}, true, false},
        {"-0 first, then +0", {-0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F}, true, false},
        {"+0 first, -0 last", {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, -0.0F}, true, false},
        {"a sound first", {0.25F, 0.0F, 0.0F}, false, false},
        {"+0 first, a sound last", {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, -0.5F}, false, false},
        {"the smallest denormal last", {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, tiniest}, false, false},
        {"a NaN among zeros", {0.0F, 0.0F, nan, 0.0F}, false, false},
        {"a NaN first", {nan, 0.0F}, false, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(isSilent(each.samples), each.silent) << each.name;
        EXPECT_EQ(isPositiveZeros(each.samples), each.positiveZeros) << each.name;
    }
}

} // namespace
} // namespace zv
