#include "engine/meters/window_peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zv {
namespace {

/// What a walk back from the newest entry finds: the definition that the kept peaks must match.
float walkedPeak(const std::vector<MeterGroup::Entry>& entries, std::size_t member, double frames, std::size_t cap) {
    MeterGroup::Entry sum;
    for (std::size_t back = 0; back < entries.size() && back < cap && sum.frames < frames; ++back) {
        const MeterGroup::Entry& entry = entries[entries.size() - 1 - back];
        sum.frames += entry.frames;
        sum.peak[member] = std::max(sum.peak[member], entry.peak[member]);
    }
    return sum.peak[member];
}

TEST(WindowPeaks, FindWhatAWalkBackOverTheWindowFinds) {
    std::mt19937 random(7);
    // Whole hundreds, so that windows often end exactly on an entry.
    std::uniform_int_distribution<std::uint32_t> hundredsOf(1, 3);
    std::uniform_real_distribution<float> levelOf(-0.2F, 1);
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
                                                {1e9, 65, 1}}) {
        WindowPeaks kept(frames, cap);
        std::vector<MeterGroup::Entry> entries;
        for (int step = 0; step < 3000; ++step) {
            MeterGroup::Entry entry{.frames = 100 * hundredsOf(random)};
            for (float& peak : entry.peak) peak = step % 1000 < 500 ? levelOf(random) : 1 - (step % 1000) / 1000.0F;
            if (step % 97 == 0) entry.peak[1] = std::nanf("");
            if (step % 89 == 0) entry.peak[2] = 0;
            entries.push_back(entry);
            kept.add(entry);
            if (step % readEvery != 0) continue;
            const WindowPeaks::Peaks peaks = kept.peaks();
            for (std::size_t member = 0; member < MeterGroup::kMaxMembers; ++member)
                ASSERT_EQ(peaks[member], walkedPeak(entries, member, frames, cap)) << step << " " << member;
        }
    }
}

} // namespace
} // namespace zv
