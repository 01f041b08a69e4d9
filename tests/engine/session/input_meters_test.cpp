#include "engine/session/core/perf.h"
#include "engine/session/rig_test.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace zv::test {
namespace {

constexpr std::uint32_t kRate = 48000;

/// Sound that moves from frame to frame and side to side, with tiny values and zeros of either sign among it; now and
/// then a stretch of zeros, and a stretch with the NaNs and infinities that a card may give, which leave the squares of
/// the entries they reach a NaN or an infinity.
float inputSample(std::uint64_t frame, std::size_t channel) {
    const std::uint64_t stretch = (frame / 512) % 9;
    const std::uint64_t at = frame * kStereo + channel;
    if (stretch == 4) return frame % 3 == 0 ? -0.0F : 0.0F;
    if (stretch == 7) {
        switch (at % 89) {
        case 3: return std::numeric_limits<float>::quiet_NaN();
        case 11: return std::numeric_limits<float>::signaling_NaN();
        case 19: return std::numeric_limits<float>::infinity();
        case 29: return -std::numeric_limits<float>::infinity();
        case 61: return -std::numeric_limits<float>::max();
        default: break;
        }
    }
    switch (at % 97) {
    case 41: return -0.0F;
    case 53: return std::numeric_limits<float>::denorm_min();
    case 71: return 1e-23F;
    default: break;
    }
    const float wave = static_cast<float>(at % 331) / 331 - 0.5F;
    return channel == 0 ? 1.7F * wave : -0.9F * wave;
}

std::uint32_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

/// The same bits; of a NaN, which the meters show as silence whatever its bits, which of two NaNs an addition keeps
/// is the compiler's choice of operands, and only that it is one counts.
bool sameFigure(float figure, float expected) {
    return bitsOf(figure) == bitsOf(expected) || (std::isnan(figure) && std::isnan(expected));
}

/// Blocks of several lengths, from a little before the take ring's end on: the rings of the take and of what the
/// headphones hear are as long.
struct Case {
    const char* name;
    std::uint32_t frames;       ///< A block.
    std::uint64_t beforeTheEnd; ///< Where the first block starts, before the take ring's end.
};
constexpr Case kCases[] = {{"blocks of 256 frames, one across the ring's end", 256, 40 * 256 + 100},
                           {"blocks of 64 frames, one up to the ring's end", 64, 45 * 64},
                           {"blocks of 37 frames", 37, 60 * 37 + 5}};

/// The card's cycle `cycle` of a hundred, at `frame`: the microphone closes for cycles 20 to 30, and the input's gain
/// moves to -6 dB at cycle 50. Returns whether the microphone is open.
bool runCycle(zv_perf& perf, int cycle, std::uint64_t frame, std::vector<float>& input, std::vector<float>& output) {
    const bool open = cycle < 20 || cycle > 30;
    perf.control.setByPerformer(Param::mic, {.kind = zv_pkind::flag, .flag = open});
    if (cycle == 50) zv_perf_set_in_gain_db(perf, -6);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = inputSample(frame + i / kStereo, i % kStereo);
    runCardCycle(perf, frame, input, output);
    return open;
}

/// The input meters of a session core beside a group of their own that is given each frame's samples one by one, as
/// the core gave them before it summed the four members side by side: the card's two sides and the take's, which the
/// core reads back from its ring. Every entry is the same bits, through sound, NaNs, infinities, zeros of either sign
/// and denormals, with the microphone closing and opening (the take then holds zeros) and the input's gain moving, in
/// blocks of several lengths, across the take ring's end and up to it exactly, in both builds of the loops.
TEST(InputMeters, SumTheCardsSidesAndTheTakeAsFrameByFrame) {
    for (const Case& c : kCases)
        for (const LoopBuild build : {LoopBuild::plain, widestLoopBuild()}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(build == LoopBuild::wide ? "the wide build" : "the plain build");
            const std::unique_ptr<zv_perf> perf = zv_perf_init({kRate, 4800, 0, c.frames, "voice"}, nullptr);
            ASSERT_NE(perf, nullptr);
            perf->capture.build = build;
            ASSERT_EQ(zv_perf_meters_on(*perf, ""), 0);
            MeterGroup& meters = perf->meters.hub->inputGroup();
            MeterGroup expected(kRate);

            const zv_fring& take = perf->take.ring;
            std::uint64_t frame = take.size - c.beforeTheEnd;
            std::vector<float> input(c.frames * kStereo);
            std::vector<float> output(c.frames * kStereo);
            std::size_t entries = 0;
            bool tookZeros = false;
            for (int cycle = 0; cycle < 100; ++cycle, frame += c.frames) {
                SCOPED_TRACE(cycle);
                const bool open = runCycle(*perf, cycle, frame, input, output);

                for (std::uint32_t i = 0; i < c.frames; ++i) {
                    const auto taken = take.frame(frame + i);
                    tookZeros = tookZeros || (!open && bitsOf(taken[0]) == 0 && input[i * kStereo] != 0);
                    expected.add(input_meter::rawLeft, input[i * kStereo]);
                    expected.add(input_meter::rawRight, input[i * kStereo + 1]);
                    expected.add(input_meter::takeLeft, taken[0]);
                    expected.add(input_meter::takeRight, taken[1]);
                }
                expected.endBlock(c.frames);

                MeterGroup::Entry entry;
                MeterGroup::Entry wanted;
                while (meters.pop(entry)) {
                    ASSERT_TRUE(expected.pop(wanted)) << "an entry too many";
                    EXPECT_EQ(entry.frames, wanted.frames);
                    for (std::size_t member = 0; member <= input_meter::takeRight; ++member) {
                        EXPECT_EQ(bitsOf(entry.peak[member]), bitsOf(wanted.peak[member])) << "the peak of " << member;
                        EXPECT_TRUE(sameFigure(entry.squares[member], wanted.squares[member]))
                            << "the squares of " << member << ": " << entry.squares[member] << " against "
                            << wanted.squares[member];
                    }
                    ++entries;
                }
                ASSERT_FALSE(expected.pop(wanted)) << "an entry too few";
            }
            EXPECT_GT(entries, 10U);
            EXPECT_TRUE(tookZeros) << "the closed microphone gave the take zeros";
        }
}

/// The take and what the headphones hear of the card, which the capture's loops write while the gains rest and frame
/// by frame while they move: in either build the take holds each of the card's frames as it came, bit for bit, or +0
/// on both sides where the microphone is closed, and both rings hold the same bits in both builds, through the same
/// samples and moves as the meters above.
TEST(Capture, TakesTheCardsFramesAsTheyCameInEitherBuild) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<zv_perf> perfs[2];
        for (const LoopBuild build : {LoopBuild::plain, widestLoopBuild()}) {
            std::unique_ptr<zv_perf>& perf = perfs[static_cast<std::size_t>(build)];
            perf = zv_perf_init({kRate, 4800, 0, c.frames, "voice"}, nullptr);
            ASSERT_NE(perf, nullptr);
            perf->capture.build = build;
        }
        const zv_perf& plain = *perfs[0];
        const zv_perf& wide = *perfs[static_cast<std::size_t>(widestLoopBuild())];

        std::uint64_t frame = plain.take.ring.size - c.beforeTheEnd;
        std::vector<float> input(c.frames * kStereo);
        std::vector<float> output(c.frames * kStereo);
        std::size_t asTheyCame = 0;
        std::size_t closed = 0;
        for (int cycle = 0; cycle < 100; ++cycle, frame += c.frames) {
            SCOPED_TRACE(cycle);
            for (const std::unique_ptr<zv_perf>& perf : perfs) {
                if (perf) runCycle(*perf, cycle, frame, input, output);
            }
            for (std::uint32_t i = 0; i < c.frames; ++i) {
                for (const zv_perf* perf : {&plain, &wide}) {
                    const auto taken = perf->take.ring.frame(frame + i);
                    const bool same = bitsOf(taken[0]) == bitsOf(input[i * kStereo]) &&
                                      bitsOf(taken[1]) == bitsOf(input[i * kStereo + 1]);
                    const bool zeros = bitsOf(taken[0]) == 0 && bitsOf(taken[1]) == 0;
                    ASSERT_TRUE(same || zeros) << "frame " << i << (perf == &plain ? " of the plain build" : "");
                    if (perf == &plain && !same) ++closed;
                    if (perf == &plain && same) ++asTheyCame;
                }
                for (std::size_t side = 0; side < kStereo; ++side) {
                    EXPECT_EQ(bitsOf(plain.take.ring.frame(frame + i)[side]),
                              bitsOf(wide.take.ring.frame(frame + i)[side]))
                        << "the take's frame " << i;
                    EXPECT_EQ(bitsOf(plain.capture.monitorRing.frame(frame + i)[side]),
                              bitsOf(wide.capture.monitorRing.frame(frame + i)[side]))
                        << "the headphones' frame " << i;
                }
            }
        }
        EXPECT_GT(asTheyCame, 80U * c.frames);
        EXPECT_GT(closed, 5U * c.frames) << "the closed microphone gave the take zeros";
    }
}

} // namespace
} // namespace zv::test
