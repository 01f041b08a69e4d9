#include "engine/dsp/mix/metronome.h"
#include "engine/params/realtime_params.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zv::test {
namespace {

constexpr std::int64_t kBeatFrames = 4096; // longer than a click at every rate below, and 16 blocks
constexpr int kBeats = 6;                  // two bars' downbeats of four beats, and the others between them
constexpr std::size_t kBlockFrames = 256;

/// The click as it sounds `sample` samples after its beat: half of full scale, falling by e every 4 ms, for 30 ms.
float clickSample(std::int64_t sample, double rate, double hertz) {
    const double seconds = static_cast<double>(sample) / rate;
    if (seconds > 0.03) return 0;
    return static_cast<float>(0.5 * std::exp(-seconds / 0.004) * std::cos(2 * std::numbers::pi * hertz * seconds));
}

TEST(Metronome, SoundsEveryClickAsItsFirstAtEachRateAndPitch) {
    // One metronome through all of them, as a session that changes the card's rate keeps its mix: each click must
    // be what its pitch gives at the rate of its block, whatever clicks came before at another rate.
    const double rates[] = {48000, 48000, 44100, 48000, 96000, 96000, 32000, 48000};
    const RealtimeParams params; // four beats a bar
    dsp::BeatSchedule schedule;
    schedule.setTempoGrid({.anchor = 0, .period = kBeatFrames * 65536, .beat = 0, .running = true});
    dsp::Metronome metronome;
    for (const double rate : rates) {
        const dsp::Block block{.params = params, .frames = kBlockFrames, .rate = rate, .levelStep = 0, .first = false};
        std::vector<float> click(kBlockFrames);
        int wrong = 0;
        unsigned begun = 0;
        for (std::int64_t position = 0; position < kBeats * kBeatFrames; position += kBlockFrames) {
            begun += metronome.render(block, schedule, position, click);
            for (std::size_t i = 0; i < kBlockFrames; ++i) {
                const std::int64_t at = position + static_cast<std::int64_t>(i);
                const double hertz = at / kBeatFrames % 4 == 0 ? 2000 : 1400;
                const float expected = clickSample(at % kBeatFrames, rate, hertz);
                if (std::bit_cast<std::uint32_t>(click[i]) != std::bit_cast<std::uint32_t>(expected) && wrong++ == 0) {
                    ADD_FAILURE() << "at " << rate << " Hz, sample " << at << ": " << click[i] << " for " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "samples wrong at " << rate << " Hz";
        EXPECT_EQ(begun, static_cast<unsigned>(kBeats)) << rate;
    }
}

} // namespace
} // namespace zv::test
