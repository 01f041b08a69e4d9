#include "engine/util/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr Ticks kLongest = std::numeric_limits<Ticks>::max();

// A span converts to whole ticks, cut towards zero: none for a negative span or NaN, the longest for one past what 64
// bits hold, infinity too; the same folded by the compiler as worked out at run time.
TEST(Clock, ConvertsSpansToTicksCutAndSaturated) {
    static_assert(ticksFromSeconds(1.5) == 1'500'000'000 && ticksFromMs(-1) == 0 && ticksFromMs(kInfinity) == kLongest);
    const struct {
        double span;
        Ticks fromSeconds, fromMs;
    } cases[] = {
        {0, 0, 0},
        {-0.0, 0, 0},
        {-1e-12, 0, 0},
        {-5, 0, 0},
        {-kInfinity, 0, 0},
        {std::nan(""), 0, 0},
        {1e-9, 1, 0},
        {1.9e-9, 1, 0},
        {1.9e-6, 1'900, 1},
        {0.02, 20'000'000, 20'000},
        {18'446'744'073.709, 18'446'744'073'708'998'656ULL, 18'446'744'073'709'000ULL},
        {18'446'744'074, kLongest, 18'446'744'074'000'000ULL},
        {18'446'744'073'709.6, kLongest, kLongest},
        {1e300, kLongest, kLongest},
        {kInfinity, kLongest, kLongest},
    };
    for (const auto& c : cases) {
        // Through a volatile, so that the conversion runs as the program's does rather than folded.
        const volatile double span = c.span;
        EXPECT_EQ(ticksFromSeconds(span), c.fromSeconds) << c.span << " s";
        EXPECT_EQ(ticksFromMs(span), c.fromMs) << c.span << " ms";
    }
}

} // namespace
} // namespace zv
