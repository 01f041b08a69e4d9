#pragma once

#include "engine/memory/units.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace zv::test {

inline constexpr std::int64_t kRate = 48'000;

/// Plucked notes and noise bursts that never repeat; each seed is another song.
inline std::vector<memory::Frame> composeSong(unsigned seed, std::int64_t frames) {
    constexpr std::int64_t kNoteFrames = kRate / 8;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<memory::Frame> song;
    while (std::ssize(song) < frames) {
        const double bass = 2 * std::numbers::pi * 60 * std::exp2(2 * unit(random)) / kRate;
        const double lead = 2 * std::numbers::pi * 400 * std::exp2(3 * unit(random)) / kRate;
        const double loudness = 0.1 + 0.2 * unit(random);
        for (double time = 0; time < kNoteFrames; ++time) {
            const double envelope = loudness * std::exp(-3 * time / kNoteFrames);
            const double noise = unit(random) - 0.5;
            song.push_back({static_cast<float>(envelope * (std::sin(bass * time) + noise)),
                            static_cast<float>(envelope * (std::sin(lead * time) + noise))});
        }
    }
    return song;
}

} // namespace zv::test
