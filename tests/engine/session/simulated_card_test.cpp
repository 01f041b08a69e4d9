#include "engine/session/audio/simulated_card.h"
#include "engine/util/frame_ring.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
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
    // A buffer of 33 frames leaves two samples after the last four that go at once.
    for (const std::uint32_t frames : {kFrames, 33U}) {
        SCOPED_TRACE(frames);
        zv_pc_cfg config;
        config.sim_in24 = true;
        const auto card = audio::openSimulatedCard(config, frames);
        ASSERT_TRUE(card);

        // The loop gives each cycle's output back two cycles later; what the first cycles hear is still silence.
        std::vector<float> heard(2 * frames);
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
}

/// What each cycle plays in `LoopsEveryBlockBackBitForBit`: silence, a lone odd sample among it, sound.
std::vector<float> scriptedBlock(int cycle) {
    std::vector<float> block(kFrames * kStereo, 0.0F);
    const std::size_t at = static_cast<std::size_t>(cycle) * 37 % block.size();
    switch (cycle % 6) {
    case 1: block[at] = -0.0F; break;
    case 2: std::ranges::generate(block, [n = cycle]() mutable { return std::sin(static_cast<float>(++n)); }); break;
    case 4: block[at] = 1e-40F; break;
    case 5: block[at] = std::nanf(""); break;
    default: break; // positive zeros, twice in a row after sound and after a NaN
    }
    return block;
}

TEST(SimulatedCard, LoopsEveryBlockBackBitForBit) {
    constexpr int kCycles = 40;
    const zv_pc_cfg config;
    const auto card = audio::openSimulatedCard(config, kFrames);
    ASSERT_TRUE(card);

    std::vector<std::vector<float>> heard;
    std::atomic<int> cycles = 0;
    const std::span<float> loop = card->loopOutput();
    ASSERT_TRUE(card->start([&](const IoBlock& block) {
        if (cycles < kCycles) {
            heard.emplace_back(block.input.begin(), block.input.end());
            std::ranges::copy(scriptedBlock(cycles), loop.begin());
        }
        ++cycles;
    }));
    ASSERT_TRUE(waitUntil([&] { return cycles > kCycles; }));
    card->stop();

    const std::vector<float> silence(kFrames * kStereo, 0.0F);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const std::vector<float> played = cycle < 2 ? silence : scriptedBlock(cycle - 2);
        ASSERT_EQ(heard[cycle].size(), played.size());
        for (std::size_t at = 0; at < played.size(); ++at) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(heard[cycle][at]), std::bit_cast<std::uint32_t>(played[at]))
                << "cycle " << cycle << ", sample " << at;
        }
    }
}

TEST(SimulatedCard, StartsAgainFromASilentLoop) {
    const zv_pc_cfg config;
    const auto card = audio::openSimulatedCard(config, kFrames);
    ASSERT_TRUE(card);
    const std::span<float> loop = card->loopOutput();

    std::atomic<int> cycles = 0;
    ASSERT_TRUE(card->start([&](const IoBlock&) {
        std::ranges::fill(loop, 0.5F);
        ++cycles;
    }));
    ASSERT_TRUE(waitUntil([&] { return cycles > 4; }));
    card->stop();

    // The second run's first two cycles hear what it played before them, which is nothing yet.
    std::vector<std::vector<float>> heard;
    cycles = 0;
    ASSERT_TRUE(card->start([&](const IoBlock& block) {
        if (cycles < 2) heard.emplace_back(block.input.begin(), block.input.end());
        std::ranges::fill(loop, 0.0F);
        ++cycles;
    }));
    ASSERT_TRUE(waitUntil([&] { return cycles > 2; }));
    card->stop();

    ASSERT_EQ(heard.size(), 2U);
    for (const std::vector<float>& input : heard) {
        EXPECT_TRUE(std::ranges::all_of(input, [](float sample) { return std::bit_cast<std::uint32_t>(sample) == 0; }));
    }
}

/// The card's test voice: three tones, for a tenth of a second twice a second.
float testVoice(std::uint64_t frame, std::uint32_t rate) {
    if (frame % (rate / 2) >= rate / 10) return 0;
    const double phasePerHertz = 2 * std::numbers::pi * static_cast<double>(frame) / rate;
    return static_cast<float>(
        (std::sin(120 * phasePerHertz) + std::sin(1000 * phasePerHertz) + std::sin(8000 * phasePerHertz)) / 3);
}

TEST(SimulatedCard, AddsItsVoiceOnceToEachBlockThatItHearsBack) {
    constexpr int kCycles = 60; // over the start of the first tones and beyond the end of the loop's buffers
    constexpr double kAmplitude = 0.3;
    zv_pc_cfg config;
    config.sim_voice = kAmplitude;
    config.sim_in24 = true;
    const auto card = audio::openSimulatedCard(config, kFrames);
    ASSERT_TRUE(card);

    std::vector<std::pair<std::uint64_t, std::vector<float>>> heard;
    std::atomic<int> cycles = 0;
    const std::span<float> loop = card->loopOutput();
    ASSERT_TRUE(card->start([&](const IoBlock& block) {
        if (cycles < kCycles) heard.emplace_back(block.inputTime, std::vector(block.input.begin(), block.input.end()));
        std::ranges::fill(loop, 0.0F);
        ++cycles;
    }));
    ASSERT_TRUE(waitUntil([&] { return cycles > kCycles; }));
    card->stop();

    constexpr std::uint32_t kRate = 48000;
    for (const auto& [firstFrame, input] : heard) {
        for (std::size_t offset = 0; offset < kFrames; ++offset) {
            const float voice = 0.0F + static_cast<float>(kAmplitude) * testVoice(firstFrame + offset, kRate);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(input[offset * kStereo]),
                      std::bit_cast<std::uint32_t>(convertedTo24Bits(voice)))
                << "frame " << firstFrame + offset;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(input[offset * kStereo + 1]), 0U) << "frame " << firstFrame + offset;
        }
    }
}

} // namespace
} // namespace zv::test
