#include "engine/meters/meter_history.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zv {
namespace {

/// What a walk back from the newest entry finds: the definition that the kept figures must match. The sums of
/// squares are floats added in the walk's order, so only that order gives their bits.
MeterGroup::Entry walkedBack(const std::vector<MeterGroup::Entry>& entries, double frames, std::size_t cap) {
    MeterGroup::Entry sum;
    for (std::size_t back = 0; back < entries.size() && back < cap && sum.frames < frames; ++back) {
        const MeterGroup::Entry& entry = entries[entries.size() - 1 - back];
        sum.frames += entry.frames;
        for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member) {
            sum.peak[member] = std::max(sum.peak[member], entry.peak[member]);
            sum.squares[member] += entry.squares[member];
        }
    }
    return sum;
}

TEST(MeterHistory, FindsThePeaksAndSumsThatAWalkBackOverEachWindowFinds) {
    std::mt19937 random(7);
    // Whole hundreds, so that windows often end exactly on an entry.
    std::uniform_int_distribution<std::uint32_t> hundredsOf(1, 3);
    std::uniform_real_distribution<float> levelOf(-0.2F, 1);
    std::uniform_real_distribution<float> energyOf(0, 300);
    struct Case {
        double frames;
        std::size_t cap;
        int readEvery; ///< Long gaps between readings, over falling levels, keep the most candidates waiting.
    };
    for (const auto [frames, cap, readEvery] : {Case{72'000.0, 1024, 3},
                                                {2'000.0, 1024, 3},
                                                {2'000.0, 5, 3},
                                                {2'000.0, 5, 700},
                                                {72'000.0, 1024, 1400},
                                                {1e9, 65, 1},
                                                {1e9, 64, 1},
                                                {14'400.0, 1024, 1}}) {
        // A second window, much shorter, moves on through the same entries; half a frame more than whole
        // hundreds, so that an entry with exactly those frames after it counts.
        const std::array<double, 2> windows = {frames, std::round(frames / 1600) * 100 + 0.5};
        MeterHistory kept({windows[0], windows[1]}, cap);
        std::vector<MeterGroup::Entry> entries;
        for (int step = 0; step < 3000; ++step) {
            MeterGroup::Entry entry{.frames = 100 * hundredsOf(random)};
            const int phase = step % 1000;
            // Stretches of silence, of one member alone and of sound whose sums round differently in every order.
            if (phase < 300 || phase >= 420) {
                for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member) {
                    if (phase >= 850 && member != 3) continue;
                    entry.peak[member] = phase < 500 ? levelOf(random) : 1 - phase / 1000.0F;
                    entry.squares[member] = energyOf(random) * (step % 5 == 0 ? 1e-6F : 1);
                }
            }
            if (step % 97 == 0) entry.peak[1] = std::nanf("");
            if (step % 89 == 0) entry.peak[2] = 0;
            if (step % 193 == 0) entry.squares[4] = std::nanf("");
            if (step % 389 == 0) entry.squares[5] = std::numeric_limits<float>::infinity();
            if (step % 61 == 0) entry.squares[6] = std::numeric_limits<float>::denorm_min();
            if (step % 53 == 0) entry.squares[7] = -0.0F;
            // The least peak above 0, alone in the silence too, and a peak of -0, which counts as none.
            if (step % 71 == 0) entry.peak[0] = std::numeric_limits<float>::denorm_min();
            if (step % 67 == 0) entry.peak[5] = -0.0F;
            entries.push_back(entry);
            kept.add(entry);
            if (step % readEvery != 0) continue;
            for (std::size_t window = 0; window < windows.size(); ++window) {
                const MeterGroup::Entry walked = walkedBack(entries, windows[window], cap);
                const MeterHistory::Lanes peaks = kept.highestPeaks(window);
                const MeterHistory::Energy energy = kept.energy(window);
                ASSERT_EQ(energy.frames, walked.frames) << step << " " << window;
                for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(peaks[member]),
                              std::bit_cast<std::uint32_t>(walked.peak[member]))
                        << step << " " << window << " " << member;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(energy.squares[member]),
                              std::bit_cast<std::uint32_t>(walked.squares[member]))
                        << step << " " << window << " " << member;
                }
            }
        }
    }
}

} // namespace
} // namespace zv
