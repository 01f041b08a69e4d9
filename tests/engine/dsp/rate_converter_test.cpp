#include "engine/dsp/rate_converter.h"

#include "engine/wire/capabilities.h"
#include "support/audio/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zv::test {
namespace {

/// A card that captures a tone and a session that plays one, each with phase 0 at its own frame 0.
struct ConversionRig {
    static constexpr double kPlayedHz = 3000;
    static constexpr double kRoundTripFrames = 777;

    ConversionRig(std::uint32_t card, std::uint32_t project)
        : cardRate(card), projectRate(project), pair(zv_rsx_new(card, project, 4096, true, 1e9)) {}

    void session(const IoBlock& block) {
        EXPECT_LE(block.frames, 1024U);
        const Samples played = tone(kPlayedHz, 0.5, projectRate, block.frames, block.outputTime);
        std::ranges::copy(interleaved(played, Samples(block.frames)), block.output.begin());
        std::ranges::copy(interleaved(Samples(block.frames), played), zv_rsx_dry_sess(*pair).begin());
        EXPECT_NEAR(block.hostTime, block.outputTime / projectRate * 1e9, 2);
        if (block.input.empty()) return;
        if (!takeStart) takeStart = block.inputTime;
        EXPECT_EQ(block.inputTime, *takeStart + take.size());
        std::ranges::copy(sideOf(block.input, 1), std::back_inserter(take));
    }

    void cycle(std::uint32_t frames, double capturedHz) {
        const Samples input = interleaved(Samples(frames), tone(capturedHz, 0.5, cardRate, frames, position));
        Samples output(2 * frames);
        Samples loop(2 * frames);
        const double outputTime = position + kRoundTripFrames;
        zv_rsx_io(
            *pair, [this](const IoBlock& block) { session(block); },
            {static_cast<Ticks>(outputTime / cardRate * 1e9), frames, output, input, outputTime, position}, loop);
        EXPECT_EQ(sideOf(output, 0), sideOf(loop, 1));
        std::ranges::copy(sideOf(output, 0), std::back_inserter(heard));
        position += frames;
    }

    std::uint32_t cardRate;
    std::uint32_t projectRate;
    zv_rsx_ptr pair;
    double position = 1'000'003;
    std::optional<double> takeStart;
    Samples take;
    Samples heard;
};

/// How far the last `frames` of a signal, which ends at frame `end`, lie from the ideal tone.
double errorOf(const Samples& signal, double end, double hertz, double rate, std::size_t frames = 4000) {
    Samples difference = tone(hertz, 0.5, rate, frames, end - frames);
    for (std::size_t i = 0; i < frames; ++i) difference[i] -= signal[signal.size() - frames + i];
    return peakOf(difference);
}

TEST(RateConverter, KeepsEverySampleInPlaceForEveryPairOfRates) {
    for (const std::uint32_t card : kCardRateCodes) {
        for (const std::uint32_t project : kCardRateCodes) {
            if (card == project) continue;
            SCOPED_TRACE(testing::Message() << card << " to " << project);
            ConversionRig rig(card, project);
            for (const std::uint32_t frames : {256, 256, 33, 5000, 1, 4096, 128, 128, 2000}) rig.cycle(frames, 15000);
            EXPECT_LT(errorOf(rig.take, *rig.takeStart + rig.take.size(), 15000, project), 1e-5);
            EXPECT_LT(errorOf(rig.heard, rig.position + rig.kRoundTripFrames, rig.kPlayedHz, card), 1e-5);
            EXPECT_EQ(zv_rsx_stats(*rig.pair).framesWithoutOutput, 0U);
        }
    }
}

TEST(RateConverter, RemovesWhatWouldAliasAndRestartsOnAJump) {
    ConversionRig rig(96000, 44100);
    for (int i = 0; i < 40; ++i) rig.cycle(256, 22500);
    EXPECT_LT(decibels(peakOf(std::span(rig.take).last(2000)) / 0.5), -95);
    EXPECT_EQ(zv_rsx_stats(*rig.pair).framesWithoutInput, 0U);

    rig.position += 1;
    rig.takeStart.reset();
    rig.take.clear();
    for (int i = 0; i < 40; ++i) rig.cycle(256, 1000);
    EXPECT_EQ(zv_rsx_stats(*rig.pair).discontinuities, 1U);
    EXPECT_LT(errorOf(rig.take, *rig.takeStart + rig.take.size(), 1000, 44100), 1e-5);
}

TEST(RateConverter, KnowsItsPairsFilterLengthsAndCalibration) {
    EXPECT_FALSE(zv_rsx_new(48000, 48000, 4096, false, 1e9));
    EXPECT_FALSE(zv_rsx_new(48000, 32000, 4096, false, 1e9));
    const zv_rsx_statistics statistics = zv_rsx_stats(*zv_rsx_new(44100, 48000, 4096, false, 1e9));
    EXPECT_EQ(statistics.captureHalfLength, 64U);
    EXPECT_EQ(statistics.playbackHalfLength, 70U);
    EXPECT_EQ(zv_rsx_C(100, 44100, 48000), 109);
    EXPECT_EQ(zv_rsx_C(-100, 44100, 48000), -109);
}

} // namespace
} // namespace zv::test
