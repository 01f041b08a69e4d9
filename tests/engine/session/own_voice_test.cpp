#include "engine/session/core/perf.h"
#include "engine/session/rig_test.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace zv::test {
namespace {

constexpr std::uint32_t kRate = 48000;

/// Sound that moves from frame to frame and side to side, with the odd samples a card may give among it.
float inputSample(std::uint64_t frame, std::size_t channel) {
    const std::uint64_t at = frame * kStereo + channel;
    switch (at % 97) {
    case 3: return std::numeric_limits<float>::quiet_NaN();
    case 11: return std::numeric_limits<float>::signaling_NaN();
    case 19: return std::numeric_limits<float>::infinity();
    case 29: return -std::numeric_limits<float>::infinity();
    case 41: return -0.0F;
    case 53: return std::numeric_limits<float>::denorm_min();
    default: break;
    }
    const float wave = static_cast<float>(at % 331) / 331 - 0.5F;
    return channel == 0 ? 1.7F * wave : -0.9F * wave;
}

/// The headphones of a session core without a session, beside a mix of their own that hears the monitor ring as
/// two mono arrays, each sample times the own voice's gain, as the core handed it over before it read the ring in
/// place: every sample of the output, its peak and RMS and the compressor's reduction are the same bits, for a mono
/// and a stereo input, at every place of the ring, at its end and through fades of the own voice.
TEST(OwnVoice, SoundsAsTheMonitorRingsTwoChannelsGiveItWhereverTheBlockLies) {
    struct Case {
        const char* name;
        std::uint32_t frames;       ///< A block.
        std::uint64_t beforeTheEnd; ///< Where the first block starts, before the ring's end.
    };
    // Blocks of 256 frames, one of which straddles the ring's end; blocks of 64, one of which, heard at a gain of 1,
    // ends exactly at it, with fades that go on over several blocks, one of them turned back before it is done.
    const Case cases[] = {{"a block across the ring's end", 256, 40 * 256 + 100},
                          {"a block up to the ring's end", 64, 45 * 64}};
    for (const Case& c : cases) {
        for (const bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << (stereo ? "stereo" : "mono"));
            const std::unique_ptr<zv_perf> perf = zv_perf_init({kRate, 4800, 0, c.frames, "voice"}, nullptr);
            ASSERT_NE(perf, nullptr);
            perf->capture.stereo = stereo;
            zv_pmix heard;
            ASSERT_EQ(zv_pmix_init(heard, kRate), 0);

            const std::uint64_t ringFrames = perf->capture.monitorRing.size;
            // The blocks run up to the ring's end and on past it; the own voice fades out and in again near it.
            std::uint64_t frame = ringFrames - c.beforeTheEnd;
            std::vector<float> input(c.frames * kStereo);
            std::vector<float> output(c.frames * kStereo);
            std::vector<float> expected(c.frames * kStereo);
            std::vector<float> left(c.frames);
            std::vector<float> right(c.frames);
            core::Fade ownVoice;
            for (int cycle = 0; cycle < 80; ++cycle, frame += c.frames) {
                SCOPED_TRACE(cycle);
                const bool on = (cycle < 30 || cycle > 36) && cycle != 50 && cycle != 51;
                zv_perf_set_ear(*perf, on);
                for (std::size_t i = 0; i < input.size(); ++i) input[i] = inputSample(frame + i / kStereo, i % kStereo);
                runCardCycle(*perf, frame, input, output);

                const float step = core::Fade::stepFor(kRate);
                for (std::uint32_t i = 0; i < c.frames; ++i) {
                    ownVoice.advance(on ? 1 : 0, step);
                    const auto monitored = perf->capture.monitorRing.frame(frame + i);
                    left[i] = ownVoice.applied(monitored[0]);
                    right[i] = ownVoice.applied(monitored[1]);
                }
                std::ranges::fill(expected, 0.0F);
                zv_pmix_run_st(heard, perf->control.realtime(), expected, left, stereo ? right : std::span<float>(), {},
                               -1);

                ASSERT_EQ(std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)), 0);
                EXPECT_EQ(perf->mix.outputPeakMillionths.load(), heard.outputPeakMillionths.load());
                EXPECT_EQ(std::bit_cast<std::uint32_t>(perf->mix.outputRms.load()),
                          std::bit_cast<std::uint32_t>(heard.outputRms.load()));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(zv_pmix_gr_db(perf->mix)),
                          std::bit_cast<std::uint32_t>(zv_pmix_gr_db(heard)));
            }
            EXPECT_GT(frame, ringFrames + 30 * c.frames);
            EXPECT_GT(heard.outputPeakMillionths.load(), 0U);
        }
    }
}

} // namespace
} // namespace zv::test
