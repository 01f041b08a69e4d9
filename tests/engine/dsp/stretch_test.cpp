// The effects' stretch forms against their sample-by-sample arithmetic, bit for bit.

#include "engine/dsp/effects/reverb_tank.h"
#include "engine/dsp/headphone_mix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zv::dsp {
namespace {

std::vector<float> scriptedInput(std::size_t frames, std::uint32_t seed) {
    // Sound, a lone impulse, tiny values about the flush, then silence long enough for the tails to die out.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> input(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        if (i < frames / 8)
            input[i] = uniform(random);
        else if (i == frames / 4)
            input[i] = 1;
        else if (i > frames / 3 && i < frames / 3 + 300)
            input[i] = uniform(random) * 1e-19F;
    }
    return input;
}

TEST(ReverbTank, RunGivesTheBitsOfItsStepsAtAnyStretch) {
    struct Case {
        double rate;
        const ReverbType* type;
        std::size_t blockFrames;
    };
    // The lines of a room at 8 kHz are shorter than a stretch; blocks of 1 and 7 cross the wraps at odd places.
    const Case cases[] = {{48000, &kRoom, 256}, {48000, &kHall, 1024}, {48000, &kRoom, 7},
                          {44100, &kHall, 1},   {8000, &kRoom, 1024},  {8000, &kHall, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.blockFrames << " frames a block");
        ReverbTank stepped(c.rate);
        ReverbTank stretched(c.rate);
        const ReverbTank::Decay start{.seconds = 6, .dampingHz = 16000};
        stepped.rvs_cfg(*c.type, start);
        stretched.rvs_cfg(*c.type, start);
        const std::vector<float> input = scriptedInput(static_cast<std::size_t>(c.rate * 12), 7);
        const RealtimeParams params;
        std::vector<Stereo> output(c.blockFrames);
        std::size_t differing = 0;
        std::size_t sounding = 0;
        for (std::size_t at = 0, block = 0; at < input.size(); at += c.blockFrames, ++block) {
            const std::size_t frames = std::min(c.blockFrames, input.size() - at);
            // The decay and the damping glide in some blocks and rest in others.
            if (block % 3 == 0) {
                const Block glide{.params = params, .frames = frames, .rate = c.rate, .levelStep = 0, .first = false};
                // Short at the end, so that the tails die out within the input.
                const bool ending = at > input.size() * 2 / 3;
                const ReverbTank::Decay decay{.seconds = ending ? 0.3 : 0.3 + static_cast<double>(block % 7),
                                              .dampingHz = 1000 + 500.0 * static_cast<double>(block % 11)};
                stepped.glideTo(decay, glide);
                stretched.glideTo(decay, glide);
            }
            // What it adds to: another signal, as the early reflections are.
            for (std::size_t i = 0; i < frames; ++i) output[i] = {input[at + i] / 3, -input[at + i]};
            stretched.run(std::span(input).subspan(at, frames), std::span(output).first(frames));
            for (std::size_t i = 0; i < frames; ++i) {
                const Stereo late = stepped.step(input[at + i]);
                sounding += late.left != 0;
                const Stereo expected = late + Stereo{input[at + i] / 3, -input[at + i]};
                differing +=
                    std::bit_cast<std::uint32_t>(expected.left) != std::bit_cast<std::uint32_t>(output[i].left) ||
                    std::bit_cast<std::uint32_t>(expected.right) != std::bit_cast<std::uint32_t>(output[i].right);
            }
            stepped.endBlock();
            stretched.endBlock();
            ASSERT_EQ(stepped.isSilent(), stretched.isSilent()) << "after block " << block;
        }
        EXPECT_EQ(differing, 0U);
        EXPECT_GT(sounding, input.size() / 4) << "the tail rang";
        EXPECT_TRUE(stretched.isSilent()) << "and died out";
    }
}

TEST(HeadphoneMix, PublishesTheRmsOfEachHalfSecondAsFrameByFrame) {
    constexpr std::uint32_t kRate = 48000;
    zv_pmix mix;
    ASSERT_EQ(zv_pmix_init(mix, kRate), 0);
    const RealtimeParams params;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1, 1);
    // Blocks of many sizes, so that a window ends anywhere in one; a silent block now and then.
    const std::size_t sizes[] = {1000, 7, 1024, 333, 1, 128};
    double squares = 0;
    std::uint32_t counted = 0;
    float expected = 0;
    std::size_t published = 0;
    for (std::size_t block = 0, frames = 0; frames < 4 * kRate; ++block) {
        const std::size_t size = sizes[block % std::size(sizes)];
        std::vector<float> io(2 * size);
        if (block % 9 != 4) std::ranges::generate(io, [&] { return uniform(random); });
        zv_pmix_run_st(mix, params, io, {}, {}, {}, static_cast<std::int64_t>(frames));
        // What the frame-by-frame sum gives for the same output.
        for (std::size_t at = 0; at < io.size(); at += 2) {
            squares += static_cast<double>(io[at]) * io[at];
            if (++counted < kRate / 2) continue;
            expected = static_cast<float>(std::sqrt(squares / counted));
            squares = 0;
            counted = 0;
            ++published;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(mix.outputRms.load()), std::bit_cast<std::uint32_t>(expected))
            << "after block " << block;
        frames += size;
    }
    EXPECT_EQ(published, 8U);
    EXPECT_GT(expected, 0.1F);
}

} // namespace
} // namespace zv::dsp
