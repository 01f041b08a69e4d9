#include "engine/session/audio/simulated_card.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zv::test {
namespace {

constexpr std::uint32_t kFrames = 256;

/// A 24-bit converter as the card's input has one: to the nearest step, ties to even, within full scale, through
/// an integer, which has neither a negative zero nor a NaN.
float convertedTo24Bits(float sample) {
    constexpr double kFullScale = 1 << 23;
    if (std::isnan(sample)) return 0;
    const double whole = std::nearbyint(std::clamp(sample * kFullScale, -kFullScale, kFullScale - 1));
    return static_cast<float>(static_cast<std::int32_t>(whole) / kFullScale);
}

TEST(SimulatedCard, HearsWhatItPlayedThroughATwentyFourBitInput) {
    constexpr float kStep = 1.0F / (1 << 23);
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::vector<float> played = {
        0.0F,         -0.0F,         1.0F,          -1.0F,         2.0F,          -2.0F,
        kInfinity,    -kInfinity,    std::nanf(""), 0.5F * kStep,  -0.5F * kStep, 1.5F * kStep,
        2.5F * kStep, -2.5F * kStep, 0.3F,          -0.3F,         1 - kStep / 2, -1 + kStep / 4,
        1e-40F,       -1e-40F,       0.999F,        1 - 3 * kStep, 0.25F + kStep, -0.125F - kStep / 2};
    zv_pc_cfg config;
    config.sim_in24 = true;
    const auto card = audio::openSimulatedCard(config, kFrames);
    ASSERT_TRUE(card);

    // The loop gives each cycle's output back two cycles later; what the first cycles hear is still silence.
    std::vector<float> heard(2 * kFrames);
    std::atomic<int> cycles = 0;
    const std::span<float> loop = card->loopOutput();
    ASSERT_TRUE(card->start([&](const IoBlock& block) {
        for (std::size_t at = 0; at < loop.size(); ++at) loop[at] = played[at % played.size()];
        if (cycles == 3) std::ranges::copy(block.input, heard.begin());
        ++cycles;
    }));
    ASSERT_TRUE(waitUntil([&] { return cycles > 3; }));
    card->stop();

    for (std::size_t at = 0; at < heard.size(); ++at) {
        const float sample = played[at % played.size()];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(heard[at]), std::bit_cast<std::uint32_t>(convertedTo24Bits(sample)))
            << "played " << sample << ", heard " << heard[at];
    }
}

} // namespace
} // namespace zv::test
