// The effects' and the meters' stretch forms against their sample-by-sample arithmetic, bit for bit: side by side
// where the sample-by-sample form is still there, and else against digests taken with it.

#include "engine/dsp/effects/compressor.h"
#include "engine/dsp/effects/reverb.h"
#include "engine/dsp/effects/reverb_tank.h"
#include "engine/dsp/effects/tempo_delay.h"
#include "engine/dsp/headphone_mix.h"
#include "engine/dsp/mix_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <ranges>
#include <utility>
#include <vector>

namespace zv::dsp {
namespace {

using test::eachBuild;

/// Each case in each build of the effects' loops that this processor runs.
template <typename Cases>
auto inEachBuild(const Cases& cases) {
    using Case = std::ranges::range_value_t<Cases>;
    std::vector<std::pair<Case, LoopBuild>> all;
    for (const LoopBuild build : eachBuild()) {
        for (const Case& c : cases) all.emplace_back(c, build);
    }
    return all;
}

const char* nameOf(LoopBuild build) {
    return build == LoopBuild::wide ? ", the wide build" : ", the plain build";
}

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
    for (const auto& [c, build] : inEachBuild(cases)) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.blockFrames << " frames a block" << nameOf(build));
        ReverbTank stepped(c.rate);
        ReverbTank stretched(c.rate, build);
        const ReverbTank::Decay start{.seconds = 6, .dampingHz = 16000};
        stepped.rvs_cfg(*c.type, start);
        stretched.rvs_cfg(*c.type, start);
        const std::vector<float> input = scriptedInput(static_cast<std::size_t>(c.rate * 12), 7);
        const RealtimeParams params;
        std::vector<Stereo> output(c.blockFrames);
        std::vector<float> fed;
        std::size_t differing = 0;
        std::size_t sounding = 0;
        ReverbTank::Decay decay = start;
        for (std::size_t at = 0, block = 0; at < input.size(); at += c.blockFrames, ++block) {
            const std::size_t frames = std::min(c.blockFrames, input.size() - at);
            // The decay and the damping glide in some blocks and rest in others. In others still the damping moves by
            // a hair, which a long block's steps are too small to show: it stays where it is, short of its target.
            const Block glide{.params = params, .frames = frames, .rate = c.rate, .levelStep = 0, .first = false};
            if (block % 3 == 0) {
                // Short at the end, so that the tails die out within the input.
                const bool ending = at > input.size() * 2 / 3;
                decay = {.seconds = ending ? 0.3 : 0.3 + static_cast<double>(block % 7),
                         .dampingHz = 1000 + 500.0 * static_cast<double>(block % 11)};
                stepped.glideTo(decay, glide);
                stretched.glideTo(decay, glide);
            } else if (block % 3 == 1) {
                decay.dampingHz += 1e-3;
                stepped.glideTo(decay, glide);
                stretched.glideTo(decay, glide);
            }
            // What it adds to: another signal, as the early reflections are.
            for (std::size_t i = 0; i < frames; ++i) output[i] = {input[at + i] / 3, -input[at + i]};
            // The tank diffuses what it is given where it lies.
            fed.assign(input.begin() + static_cast<std::ptrdiff_t>(at),
                       input.begin() + static_cast<std::ptrdiff_t>(at + frames));
            stretched.run(fed, std::span(output).first(frames));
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
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(nameOf(build));
        constexpr std::uint32_t kRate = 48000;
        zv_pmix mix;
        ASSERT_EQ(zv_pmix_init(mix, kRate, build), 0);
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
}

TEST(HeadphoneMix, MeasuresABufferWithALoneLastSampleAsItsWholeFrames) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(nameOf(build));
        constexpr std::uint32_t kRate = 8000;
        zv_pmix odd;
        zv_pmix even;
        ASSERT_EQ(zv_pmix_init(odd, kRate, build), 0);
        ASSERT_EQ(zv_pmix_init(even, kRate, build), 0);
        const RealtimeParams params;
        std::mt19937 random(9);
        std::uniform_real_distribution<float> uniform(-1, 1);
        // A lone sample alone, after sound and after silence, and in blocks of up to the most frames that cross the
        // ends of the RMS windows.
        const std::size_t sizes[] = {1, 3, 2047, 1, 999, 7, 1025};
        std::int64_t position = 0;
        for (std::size_t block = 0; block < 4 * std::size(sizes); ++block) {
            const std::size_t size = sizes[block % std::size(sizes)];
            std::vector<float> io(size);
            if (block % 3 != 1) std::ranges::generate(io, [&] { return uniform(random); });
            std::vector<float> frames(io.begin(), io.end() - 1);
            const std::uint32_t peak = zv_pmix_run_st(odd, params, io, {}, {}, {}, position);
            EXPECT_EQ(peak, frames.empty() ? 0 : zv_pmix_run_st(even, params, frames, {}, {}, {}, position));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(odd.outputRms.load()),
                      std::bit_cast<std::uint32_t>(even.outputRms.load()))
                << "after block " << block;
            position += static_cast<std::int64_t>(size / 2);
        }
        EXPECT_GT(even.outputRms.load(), 0.1F);
    }
}

TEST(HeadphoneMix, TakesNoPeakFromTheRightOfAFrameWhoseLeftIsANaN) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(nameOf(build));
        // A frame's peak is its left's where its right is a NaN, and a NaN, which no block's peak takes, where its left
        // is one: each odd frame counts as the frame beside it in the table, at every place of blocks of up to nine.
        constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        const struct {
            const char* what;
            Stereo frame;
            Stereo countsAs;
        } cases[] = {
            {"a NaN on the left", {kNan, 0.9F}, {0, 0}},
            {"a NaN below zero on the left", {-kNan, -0.9F}, {0, 0}},
            {"a NaN on the left beside an infinity", {kNan, kInfinity}, {0, 0}},
            {"a NaN on the right", {-0.9F, kNan}, {-0.9F, 0}},
            {"a NaN on both sides", {kNan, -kNan}, {0, 0}},
            {"sound on both sides", {0.3F, -0.9F}, {0.3F, -0.9F}},
        };
        zv_pmix mix;
        ASSERT_EQ(zv_pmix_init(mix, 48000, build), 0);
        const RealtimeParams params;
        std::int64_t position = 0;
        const auto peakOf = [&](std::size_t frames, std::size_t at, Stereo odd) {
            std::vector<float> io(2 * frames, 0.25F);
            io[2 * at] = odd.left;
            io[2 * at + 1] = odd.right;
            position += static_cast<std::int64_t>(frames);
            return zv_pmix_run_st(mix, params, io, {}, {}, {}, position);
        };
        for (const auto& c : cases) {
            for (std::size_t frames = 1; frames <= 9; ++frames) {
                for (std::size_t at = 0; at < frames; ++at) {
                    EXPECT_EQ(peakOf(frames, at, c.frame), peakOf(frames, at, c.countsAs))
                        << c.what << ", frame " << at << " of " << frames;
                }
            }
        }
    }
}

std::uint64_t digestOf(float sample, std::uint64_t digest) {
    return (digest ^ std::bit_cast<std::uint32_t>(sample)) * 1099511628211U;
}

using enum Param;
using test::MixRig;
using test::Samples;
using test::tone;

/// Values about the flush and below it (first, into empty lines), noise, silence in which the tails ring, and a
/// lone impulse.
std::vector<float> stretchOfInput(std::size_t frames, std::size_t which, std::mt19937& random) {
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> input(frames);
    switch (which % 4) {
    case 0: std::ranges::generate(input, [&] { return uniform(random) * 1e-19F; }); break;
    case 1: std::ranges::generate(input, [&] { return uniform(random); }); break;
    case 2: break;
    default: input[frames / 2] = -1; break;
    }
    return input;
}

struct EffectCase {
    double rate;
    std::size_t blockFrames;
    std::uint64_t reverbDigest;
    std::uint64_t delayDigest;
};

// At 4 kHz the pre-delay's stretch, the tank's lines and the echo's tap are all shorter than a stretch of 256; blocks
// of 1 and 7 cross every wrap at odd places, and 1,024 is the mix's largest block.
const EffectCase kEffectCases[] = {
    {4000, 7, 2480839942833136813U, 14683458571614597276U},
    {4000, 1024, 13309518582361201916U, 16303807745047643747U},
    {8000, 1, 7601500296789852325U, 17655047845158948811U},
    {44100, 1000, 4212046451097330985U, 15245600907635513934U},
    {48000, 128, 15264763769700108984U, 7962504127842116088U},
    {48000, 1024, 9796324125962168U, 16072272443924233405U},
};

// Each move changes the room, the pre-delay, the note value, the tempo or a filter while the tails ring, and then
// stays for a while, so that the resting forms run after each.
const MixRig::Settings kMoves[] = {
    {},
    {{rv_type, "hall"}, {rv_pre, "1"}, {dl_type, "pingpong"}},
    {{rv_decay, "1"}, {dl_fb, "1"}},
    {{rv_pre, "0"}, {rv_hi, "0"}, {dl_hi, "1"}, {dl_type, "eighth"}},
    {{rv_type, "room"}, {rv_lo, "1"}, {dl_lo, "1"}, {rv_pre, "0.3"}},
    {{dl_type, "dotted"}, {rv_decay, "0"}, {dl_fb, "0.5"}, {rv_hi, "1"}},
    {{dl_type, "pingpong"}, {rv_type, "hall"}, {rv_lo, "0"}, {dl_hi, "0"}},
    {{dl_type, "quarter"}, {rv_decay, "0.2"}, {dl_fb, "0.1"}},
};

TEST(Effects, GiveTheBitsOfTheirSampleBySampleArithmetic) {
    for (const auto& [c, build] : inEachBuild(kEffectCases)) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.blockFrames << " frames a block" << nameOf(build));
        RealtimeParams params;
        Reverb reverb(c.rate, build);
        TempoDelay delay(c.rate, build);
        std::mt19937 random(11);
        std::uint64_t reverbDigest = 14695981039346656037U;
        std::uint64_t delayDigest = reverbDigest;
        std::vector<Stereo> tail(c.blockFrames);
        std::vector<Stereo> echo(c.blockFrames);
        bool first = true;
        std::size_t stretch = 0;
        for (std::size_t moved = 0; moved < std::size(kMoves); ++moved) {
            for (const auto& [param, text] : kMoves[moved]) params.publish(param, parsedValue(param, text).value());
            // About 1.5 s after each move, in stretches of each kind. At 600 beats a minute the eighth's tap is
            // shorter than a stretch at 4 kHz; one move glides to a slow tempo and back.
            const std::uint32_t tempo = moved == 5 ? 97'000 : 600'000;
            for (std::size_t done = 0; done < static_cast<std::size_t>(c.rate * 1.5); ++stretch) {
                const std::vector<float> input = stretchOfInput(static_cast<std::size_t>(c.rate / 5), stretch, random);
                for (std::size_t at = 0; at < input.size(); at += c.blockFrames) {
                    const std::size_t frames = std::min(c.blockFrames, input.size() - at);
                    const Block block{.params = params,
                                      .frames = frames,
                                      .rate = c.rate,
                                      .levelStep = rampStep(kLevelRampSeconds, c.rate),
                                      .first = first};
                    first = false;
                    const std::span send = std::span(input).subspan(at, frames);
                    reverb.process(block, send, std::span(tail).first(frames));
                    delay.process(block, tempo, send, std::span(echo).first(frames));
                    for (std::size_t i = 0; i < frames; ++i) {
                        reverbDigest = digestOf(tail[i].right, digestOf(tail[i].left, reverbDigest));
                        delayDigest = digestOf(echo[i].right, digestOf(echo[i].left, delayDigest));
                    }
                }
                done += input.size();
            }
        }
        EXPECT_EQ(reverbDigest, c.reverbDigest);
        EXPECT_EQ(delayDigest, c.delayDigest);
    }
}

TEST(Delay, TheSecondLinesFilterDiesOutAfterItsLineRangOutAtTheLongestTap) {
    // At 30 beats a minute the tap lies at the line's far end, so that the second line's last echo leaves its filter
    // only a few samples before the line counts as rung out: the filter's state must go on dying out while the first
    // line is heard alone. Once the first line has died out too, what the filter kept would come back as an echo of
    // its own when the ping-pong returns.
    constexpr double kRate = 48000;
    constexpr std::size_t kBlockFrames = 16;
    RealtimeParams params;
    params.publish(dl_hi, parsedValue(dl_hi, "0").value());
    params.publish(dl_fb, parsedValue(dl_fb, "0.1").value());
    TempoDelay delay(kRate);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::uint64_t digest = 14695981039346656037U;
    std::vector<float> send(kBlockFrames);
    std::vector<Stereo> echo(kBlockFrames);
    bool first = true;
    const struct {
        const char* type;
        bool sounds;
        double seconds;
    } phases[] = {{"pingpong", true, 3}, {"quarter", false, 45}, {"pingpong", false, 2.5}};
    for (const auto& phase : phases) {
        params.publish(dl_type, parsedValue(dl_type, phase.type).value());
        for (std::size_t done = 0; done < static_cast<std::size_t>(kRate * phase.seconds); done += kBlockFrames) {
            std::ranges::generate(send, [&] { return phase.sounds ? uniform(random) : 0.0F; });
            const Block block{.params = params,
                              .frames = kBlockFrames,
                              .rate = kRate,
                              .levelStep = rampStep(kLevelRampSeconds, kRate),
                              .first = first};
            first = false;
            delay.process(block, 30'000, send, echo);
            for (const Stereo frame : echo) digest = digestOf(frame.right, digestOf(frame.left, digest));
        }
    }
    EXPECT_EQ(digest, 7749541369061149670U);
}

/// What the compressor hears in one of its passes: sound about its thresholds, floors and the flush, silence, and
/// odd values (infinities and NaNs, which leave its detector a NaN for good, come last in a pass of their own).
std::vector<Stereo> compressorInput(std::size_t frames, std::size_t pass, bool first, std::mt19937& random) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<Stereo> input(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // From full scale down to below the detector's floor, a stretch at each of twelve levels.
        const std::size_t level = i * 12 / frames;
        const float scale = std::pow(10.0F, -static_cast<float>(level) * 0.75F);
        switch (i * 16 / frames) {
        case 9: input[i] = {kDenormal * static_cast<float>(i % 3), -kDenormal}; break;
        case 10: input[i] = {uniform(random) * 1e-20F, uniform(random) * 2e-9F}; break;
        case 11: break;
        case 12: input[i] = {i % 5 == 0 ? -0.0F : 0.0F, pass == 1 ? kNan : 0.0F}; break;
        case 13: input[i] = {uniform(random), -uniform(random) * scale}; break;
        // Before anything sounded, so that the detector rests at zero: the peak of a left of zero is zero whatever
        // the right, and a signalling NaN there comes back as it went, untouched by any gain.
        case 0:
            if (first) {
                input[i] = {i % 2 == 0 ? 0.0F : -0.0F, std::numeric_limits<float>::signaling_NaN()};
                break;
            }
            [[fallthrough]];
        default: input[i] = {uniform(random) * scale, uniform(random) * scale * 0.5F}; break;
        }
    }
    if (pass == 1) input[frames * 14 / 16] = {1, -kInfinity};
    if (pass == 2) input[frames * 15 / 16] = {kNan, 0};
    return input;
}

// The knob, the detail ratio and the make-up glide in some moves (so that they go on moving within the next
// blocks) and rest in others; attack and release jump.
const MixRig::Settings kCompressorMoves[] = {
    {{comp, "0.5"}},
    {{comp, "1"}, {cp_att, "0"}, {cp_rel, "0"}},
    {{cp_ratio, "1"}, {cp_mk, "0.9"}},
    {{cp_ratio, "0.3"}, {cp_att, "1"}, {cp_rel, "1"}, {cp_mk, "0.2"}},
    {{cp_ratio, "0"}, {comp, "0.2"}},
    {{comp, "0"}},
    {{comp, "0.8"}, {cp_mk, "0"}, {cp_att, "0.4"}, {cp_rel, "0.6"}},
};

struct CompressorCase {
    std::size_t blockFrames;
    std::uint64_t digest;
};

// Blocks of 1 to 1,024 frames, so that the glides and the detector's stretches end anywhere in one.
const CompressorCase kCompressorCases[] = {
    {1, 5094732684521922502U},     {2, 5012195028660113882U},     {3, 7809585310818481778U},
    {7, 7612892223070338886U},     {63, 7258057879626147860U},    {64, 12554111140790027247U},
    {65, 15665450577682133298U},   {100, 1934638182430130991U},   {128, 10416734475723272416U},
    {129, 12085045332377489037U},  {256, 3381836953282525699U},   {333, 3057280806665980399U},
    {1000, 14754467386570316381U}, {1024, 11256689473245848254U},
};

TEST(Compressor, GivesTheBitsOfItsFrameByFrameArithmetic) {
    constexpr double kRate = 48000;
    for (const auto& [c, build] : inEachBuild(kCompressorCases)) {
        SCOPED_TRACE(testing::Message() << c.blockFrames << " frames a block" << nameOf(build));
        std::uint64_t digest = 14695981039346656037U;
        std::mt19937 random(13);
        std::size_t compressing = 0;
        for (std::size_t pass = 0; pass < 3; ++pass) {
            RealtimeParams params;
            Compressor compressor(build);
            bool first = true;
            for (const MixRig::Settings& moves : kCompressorMoves) {
                for (const auto& [param, text] : moves) params.publish(param, parsedValue(param, text).value());
                std::vector<Stereo> voice = compressorInput(static_cast<std::size_t>(kRate / 2), pass, first, random);
                for (std::size_t at = 0; at < voice.size(); at += c.blockFrames) {
                    const std::size_t frames = std::min(c.blockFrames, voice.size() - at);
                    const Block block{.params = params,
                                      .frames = frames,
                                      .rate = kRate,
                                      .levelStep = rampStep(kLevelRampSeconds, kRate),
                                      .first = first};
                    first = false;
                    compressor.process(block, std::span(voice).subspan(at, frames));
                    digest = digestOf(compressor.gainReductionDb(), digest);
                    compressing += compressor.gainReductionDb() > 3;
                }
                for (const Stereo frame : voice) digest = digestOf(frame.right, digestOf(frame.left, digest));
            }
        }
        EXPECT_EQ(digest, c.digest);
        EXPECT_GT(compressing * c.blockFrames, static_cast<std::size_t>(kRate)) << "it compressed";
    }
}

struct OddFrameCase {
    const char* name;
    Stereo frame;
    std::uint64_t digest;
};

// One frame among silence, on either side and of either sign: only a left of ±0 beside a right of ±0 or a NaN
// leaves the block silent.
const OddFrameCase kOddFrameCases[] = {
    {"sound on the right", {0.0F, 0.9F}, 15039382484354990211U},
    {"sound on the right, below zero", {-0.0F, -0.9F}, 11963504417958133891U},
    {"sound on the left, below zero", {-0.9F, 0.0F}, 1620691237153749083U},
    {"sound on the left", {0.9F, -0.0F}, 8002892113637488731U},
    {"a NaN on the left", {std::numeric_limits<float>::quiet_NaN(), 0.0F}, 1168025020449792663U},
    {"a NaN below zero on the left", {-std::numeric_limits<float>::quiet_NaN(), -0.0F}, 16740519805071499927U},
    {"an infinity below zero on the right", {0.0F, -std::numeric_limits<float>::infinity()}, 13244719075158762135U},
    {"a denormal on the left", {std::numeric_limits<float>::denorm_min(), 0.0F}, 6850000486333114367U},
    {"a denormal below zero on the right", {0.0F, -std::numeric_limits<float>::denorm_min()}, 13047792899729960335U},
    {"a NaN on the right", {-0.0F, -std::numeric_limits<float>::quiet_NaN()}, 15080544028798591639U},
    {"a signalling NaN on the right", {0.0F, std::numeric_limits<float>::signaling_NaN()}, 3475921161297961623U},
    {"zeros below zero", {-0.0F, -0.0F}, 3060037064795726487U},
};

TEST(Compressor, HearsAFrameAmongSilenceWhereItsPeakIsNotZero) {
    constexpr double kRate = 48000;
    RealtimeParams params;
    params.publish(comp, parsedValue(comp, "1").value());
    for (const auto& [c, build] : inEachBuild(kOddFrameCases)) {
        SCOPED_TRACE(testing::Message() << c.name << nameOf(build));
        std::uint64_t digest = 14695981039346656037U;
        // Every place in blocks of up to three steps of the widest loop, and its rest.
        for (std::size_t frames = 1; frames <= 35; ++frames) {
            for (std::size_t at = 0; at < frames; ++at) {
                Compressor compressor(build);
                std::vector<Stereo> voice(frames);
                voice[at] = c.frame;
                // Then sound, which the detector meets as the odd frame left it.
                std::vector<Stereo> after(frames, Stereo{0.5F, -0.5F});
                bool first = true;
                for (std::vector<Stereo>* block : {&voice, &after}) {
                    compressor.process({.params = params,
                                        .frames = frames,
                                        .rate = kRate,
                                        .levelStep = rampStep(kLevelRampSeconds, kRate),
                                        .first = first},
                                       *block);
                    first = false;
                    digest = digestOf(compressor.gainReductionDb(), digest);
                    for (const Stereo frame : *block) digest = digestOf(frame.right, digestOf(frame.left, digest));
                }
            }
        }
        EXPECT_EQ(digest, c.digest);
    }
}

// A level well below the threshold takes a shortcut past its logarithm, found for the threshold where it stands: a
// knob that lowers the threshold past a held level must reduce it while it glides, not only once it rests.
TEST(Compressor, ReducesAHeldLevelAsSoonAsItsGlidingThresholdPassesIt) {
    constexpr double kRate = 48000;
    constexpr std::size_t kFrames = 16;
    RealtimeParams params;
    params.publish(comp, parsedValue(comp, "0.2").value()); // -10.8 dB, 9 dB above the voice
    Compressor compressor;
    std::vector<Stereo> voice(kFrames);
    const auto run = [&](bool first) {
        std::ranges::fill(voice, Stereo{0.1F, -0.1F}); // -20 dB
        compressor.process({.params = params,
                            .frames = kFrames,
                            .rate = kRate,
                            .levelStep = rampStep(kLevelRampSeconds, kRate),
                            .first = first},
                           voice);
    };
    for (int block = 0; block < 100; ++block) run(block == 0);
    EXPECT_EQ(compressor.gainReductionDb(), 0);
    // To -30 dB over 768 frames, 48 blocks; the threshold passes the voice after 368 frames, in the 24th.
    params.publish(comp, parsedValue(comp, "1").value());
    int reducedFrom = -1;
    for (int block = 0; block < 60 && reducedFrom < 0; ++block) {
        run(false);
        if (compressor.gainReductionDb() > 0) reducedFrom = block;
    }
    EXPECT_EQ(reducedFrom, 23);
}

// Silence moves only the controls, so the threshold can come to rest below a held level without a frame that looks
// at it: when the voice returns, the level must be reduced just as if the threshold had stood there all along.
TEST(Compressor, ReducesAHeldLevelBelowAThresholdThatMovedInSilence) {
    constexpr double kRate = 48000;
    constexpr std::size_t kFrames = 480;
    struct Side {
        RealtimeParams params;
        Compressor compressor;
        std::vector<Stereo> voice = std::vector<Stereo>(kFrames);
    };
    Side moved;
    Side stood;
    moved.params.publish(comp, parsedValue(comp, "0.1").value());
    stood.params.publish(comp, parsedValue(comp, "1").value()); // -30 dB, 10 dB below the voice
    const auto run = [&](Side& side, Stereo frame, bool first) {
        std::ranges::fill(side.voice, frame);
        side.compressor.process({.params = side.params,
                                 .frames = kFrames,
                                 .rate = kRate,
                                 .levelStep = rampStep(kLevelRampSeconds, kRate),
                                 .first = first},
                                side.voice);
    };
    const Stereo held{0.1F, -0.1F}; // -20 dB
    // The moved threshold glides while the voice sounds, to -10.8 dB, 9 dB above it.
    for (int block = 0; block < 100; ++block) {
        if (block == 1) moved.params.publish(comp, parsedValue(comp, "0.2").value());
        run(moved, held, block == 0);
        run(stood, held, block == 0);
    }
    EXPECT_EQ(moved.compressor.gainReductionDb(), 0);
    // Long enough for the detector to close, and then the knob turned, which glides over the silence's last blocks.
    for (int block = 0; block < 4000; ++block) {
        if (block == 3900) moved.params.publish(comp, parsedValue(comp, "1").value());
        run(moved, {}, false);
        run(stood, {}, false);
    }
    for (int block = 0; block < 20; ++block) {
        SCOPED_TRACE(testing::Message() << "block " << block << " after the silence");
        run(moved, held, false);
        run(stood, held, false);
        ASSERT_EQ(moved.compressor.gainReductionDb(), stood.compressor.gainReductionDb());
        for (std::size_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(moved.voice[i].left),
                      std::bit_cast<std::uint32_t>(stood.voice[i].left));
        }
    }
    EXPECT_GT(stood.compressor.gainReductionDb(), 0);
}

TEST(HeadphoneMix, MetersQuietSamplesInfinitiesAndNanAsItDidSampleBySample) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(nameOf(build));
        MixRig rig(build);
        MeterGroup meters(MixRig::kRate);
        rig.mix.meters = &meters;
        // Talk does not dim the music, so that every gain rests and the meters read the block at once.
        rig.set({{click, "0.8"}, {talk, "0.7"}, {tb, "on"}, {dim_on, "off"}});
        zv_pmix_grid(rig.mix, 0, 9000 * 65536, 0, true);
        constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
        // Music from the card, the one input that reaches the meters as it came: each odd value in a block of its own
        // and among sound, on either side, and a block of nothing but quiet samples.
        const float odd[] = {kNan, -kNan, kInfinity, -kInfinity, kDenormal, -0.0F, 1e-15F, -1.1e-15F, 1e-16F, 3e38F};
        std::mt19937 random(5);
        std::uniform_real_distribution<float> uniform(-0.5, 0.5);
        std::uint64_t digest = 14695981039346656037U;
        for (int pass = 0; pass < 4; ++pass) {
            for (const float value : odd) {
                for (const bool amongSound : {false, true}) {
                    Samples music(MixRig::kBlock * 4);
                    if (amongSound) std::ranges::generate(music, [&] { return uniform(random); });
                    music[static_cast<std::size_t>(pass) * 37 % music.size()] = value;
                    music.back() = value;
                    // The voice silent or singing, and talk in the later passes, so that each member counts alone and
                    // with others.
                    if (pass >= 2) zv_pmix_talk_write(rig.mix, Samples(music.size(), amongSound ? 1e-16F : 0.1F));
                    const Samples voice =
                        pass % 2 == 1 ? tone(330, 0.2, MixRig::kRate, music.size()) : Samples(music.size());
                    rig.run(voice, music);
                    for (MeterGroup::Entry entry; meters.pop(entry);) {
                        for (std::size_t member = 0; member <= output_meter::talk; ++member)
                            digest = digestOf(entry.squares[member], digestOf(entry.peak[member], digest));
                    }
                    // A NaN in the music makes the window's RMS a NaN, whose sign is the compiler's choice of operands.
                    const float rms = rig.mix.outputRms.load();
                    digest = digestOf(std::isnan(rms) ? kNan : rms, digest);
                    digest = digestOf(static_cast<float>(rig.mix.outputPeakMillionths.load()), digest);
                }
            }
        }
        EXPECT_EQ(digest, 17687571628159822134U);
    }
}

TEST(HeadphoneMix, MetersOneLoudSampleAtEveryPlaceOfABlockOfAnyLength) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(nameOf(build));
        MixRig rig(build);
        // One entry a block.
        MeterGroup meters(1);
        rig.mix.meters = &meters;
        rig.set({{dim_on, "off"}});
        constexpr float kLoud = 0.25F;
        // Past the cues' first glides, so that every gain rests and the meters read each block at once.
        rig.run(Samples(MixRig::kRate));
        for (MeterGroup::Entry entry; meters.pop(entry);) {}
        // Up to three steps of the widest lanes and every rest after them, the loud sample on each side of each frame.
        for (std::size_t frames = 1; frames <= 35; ++frames) {
            for (std::size_t at = 0; at < 2 * frames; ++at) {
                SCOPED_TRACE(testing::Message() << "sample " << at << " of " << frames << " frames");
                Samples music(2 * frames);
                Samples voice(frames);
                Samples otherVoice(frames);
                music[at] = kLoud;
                (at % 2 == 0 ? voice : otherVoice)[at / 2] = kLoud;
                zv_pmix_run_st(rig.mix, rig.params, music, voice, otherVoice, {}, rig.position);
                rig.position += static_cast<std::int64_t>(frames);
                MeterGroup::Entry entry;
                ASSERT_TRUE(meters.pop(entry));
                EXPECT_EQ(entry.peak[output_meter::musicLeft], at % 2 == 0 ? kLoud : 0);
                EXPECT_EQ(entry.peak[output_meter::musicRight], at % 2 == 1 ? kLoud : 0);
                EXPECT_GT(entry.peak[output_meter::voice], 0);
            }
        }
    }
}

TEST(HeadphoneMix, MetersAMemberThatSoundsAloneInItsBlock) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(nameOf(build));
        // The members that the resting meters take side by side, each the only one to sound in its block, at every
        // place of blocks of up to nine frames: a block is metered when any one of them sounds, and the others stay at
        // zero.
        constexpr float kLoud = 0.25F;
        enum class Source { musicLeft, musicRight, voiceLeft, voiceRight, click };
        const struct {
            const char* what;
            Source source;
            output_meter::Member member;
        } cases[] = {
            {"the music's left", Source::musicLeft, output_meter::musicLeft},
            {"the music's right", Source::musicRight, output_meter::musicRight},
            {"the voice's left", Source::voiceLeft, output_meter::voice},
            {"the voice's right", Source::voiceRight, output_meter::voice},
            {"the click", Source::click, output_meter::click},
        };
        for (const auto& c : cases) {
            MixRig rig(build);
            // One entry a block.
            MeterGroup meters(1);
            rig.mix.meters = &meters;
            rig.set({{dim_on, "off"}, {click, "0.8"}});
            // Past the cues' first glides, so that every gain rests and the meters read each block at once.
            rig.run(Samples(MixRig::kRate));
            for (MeterGroup::Entry entry; meters.pop(entry);) {}
            for (std::size_t frames = 1; frames <= 9; ++frames) {
                for (std::size_t at = 0; at < frames; ++at) {
                    SCOPED_TRACE(testing::Message() << c.what << ", frame " << at << " of " << frames);
                    Samples music(2 * frames);
                    Samples voice(frames);
                    Samples otherVoice(frames);
                    Samples clicks(frames);
                    switch (c.source) {
                    case Source::musicLeft: music[2 * at] = kLoud; break;
                    case Source::musicRight: music[2 * at + 1] = kLoud; break;
                    case Source::voiceLeft: voice[at] = kLoud; break;
                    case Source::voiceRight: otherVoice[at] = kLoud; break;
                    case Source::click: clicks[at] = kLoud; break;
                    }
                    zv_pmix_run_st(rig.mix, rig.params, music, voice, otherVoice, clicks, rig.position);
                    rig.position += static_cast<std::int64_t>(frames);
                    MeterGroup::Entry entry;
                    ASSERT_TRUE(meters.pop(entry));
                    for (const output_meter::Member member : {output_meter::musicLeft, output_meter::musicRight,
                                                              output_meter::voice, output_meter::click}) {
                        EXPECT_EQ(entry.peak[member] > 0, member == c.member) << "member " << member;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace zv::dsp
