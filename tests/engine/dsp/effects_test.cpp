#include "engine/dsp/effects/compressor.h"
#include "engine/dsp/effects/decibels.h"
#include "engine/dsp/mix_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>

namespace zv::test {
namespace {

using enum Param;
constexpr std::size_t kRate = MixRig::kRate;

std::span<const float> between(const Samples& signal, double fromSeconds, double toSeconds) {
    return std::span(signal).subspan(fromSeconds * kRate, (toSeconds - fromSeconds) * kRate);
}

TEST(Equalizer, GivesItsGainAtItsFrequencies) {
    const struct {
        MixRig::Settings settings;
        double hertz, expectedDb;
    } cases[] = {
        {{{eq_mid_g, "1"}}, 700, 12},
        {{{eq_mid_g, "0.25"}, {eq_mid_f, "1"}}, 5000, -6},
        {{{eq_mid_g, "1"}, {eq_mid_q, "1"}}, 10000, 0},
        {{{eq_lo_g, "1"}}, 20, 12},
        {{{eq_lo_g, "1"}}, 200, 6},
        {{{eq_lo_g, "1"}, {eq_lo_t, "bell"}}, 200, 12},
        {{{eq_hi_g, "0"}}, 5000, -6},
        {{{high, "0"}}, 20000, -12},
        {{{eq_hp_f, "1"}}, 400, -3},
        {{{eq_hp_f, "1"}}, 100, -24.1},
    };
    for (const auto& c : cases) {
        MixRig rig;
        rig.set(c.settings);
        EXPECT_NEAR(rig.gainDbAt(c.hertz), c.expectedDb, 0.1) << c.settings[0].second << " at " << c.hertz;
    }
}

TEST(Equalizer, FollowsTheKnobMovedLastAndIsTransparentAgainWhenFlat) {
    MixRig rig;
    const Samples voice = tone(333, 0.3, kRate, kRate);
    const Samples untouched = rig.run(voice).left;
    const std::pair<MixRig::Settings, double> moves[] = {
        {{{low, "1"}}, 12}, {{{eq_lo_g, "0.25"}}, -6}, {{{low, "0.75"}}, 6}, {{{low, "0"}, {eq_lo_g, "1"}}, 12}};
    for (const auto& [settings, expectedDb] : moves) {
        rig.set(settings);
        EXPECT_NEAR(rig.gainDbAt(20), expectedDb, 0.1);
    }
    rig.set({{eq_hp_f, "0.5"}});
    rig.run(voice);
    rig.set({{eq_lo_g, "0.5"}, {eq_hp_f, "0"}});
    rig.run(voice);
    EXPECT_TRUE(rig.run(voice).left == untouched);
}

TEST(Compressor, HasTheSlopeOfItsRatioAndFadesOutWhole) {
    // On a constant the envelope is the level itself.
    const auto outputDb = [](MixRig& rig, double inputDb) {
        return decibels(rig.run(Samples(2 * kRate, std::pow(10, inputDb / 20))).left.back());
    };
    const struct {
        MixRig::Settings settings;
        double ratio, makeUpDb;
    } cases[] = {
        {{{comp, "0.5"}}, 4.5, 7},
        {{{comp, "1"}}, 8, 13.125},
        {{{comp, "0.5"}, {cp_ratio, "1"}}, 10, 8.1},
        {{{comp, "0.5"}, {cp_mk, "0.4"}}, 4.5, 13},
    };
    for (const auto& c : cases) {
        MixRig rig;
        rig.set(c.settings);
        EXPECT_NEAR(outputDb(rig, -50) + 50, c.makeUpDb, 0.02);
        EXPECT_EQ(zv_pmix_gr_db(rig.mix), 0);
        const double lower = outputDb(rig, -12);
        const double upper = outputDb(rig, 0);
        EXPECT_NEAR(12 / (upper - lower), c.ratio, 0.02);
        EXPECT_NEAR(zv_pmix_gr_db(rig.mix), c.makeUpDb - upper, 0.02);
        rig.set({{comp, "0"}});
        EXPECT_NEAR(outputDb(rig, 0), 0, 1e-4);
    }
}

/// How many floats lie between two of the same sign, or between either and zero when their signs differ.
std::int64_t floatsApart(float a, float b) {
    const auto steps = [](float value) { return std::int64_t{std::bit_cast<std::uint32_t>(std::abs(value))}; };
    if (a == b) return 0;
    return std::signbit(a) == std::signbit(b) ? std::abs(steps(a) - steps(b)) : steps(a) + steps(b);
}

// The decibels of levels from 1e-30 to 1e30, and the gains of decibels from -600 to 600, every 4099th float between
// them, against the laws worked out in double precision.
TEST(Compressor, WorksOutItsLawsWithinAFewFloatsOfTheirExactValues) {
    std::int64_t farthest = 0;
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-30F); bits <= std::bit_cast<std::uint32_t>(1e30F);
         bits += 4099) {
        const auto level = std::bit_cast<float>(bits);
        const auto exact = static_cast<float>(20 * std::log10(static_cast<double>(level)));
        const float taken = dsp::decibelsOf(dsp::Quad(level))[0];
        farthest = std::max(farthest, floatsApart(exact, taken));
        ASSERT_LE(floatsApart(exact, taken), 4) << level << ": " << taken << " dB against " << exact;
    }
    EXPECT_GT(farthest, 0) << "the two ways differ somewhere, or the test compares a thing with itself";
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(600.0F); bits += 4099) {
        for (const float decibels : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
            const auto exact = static_cast<float>(std::pow(10, static_cast<double>(decibels) / 20));
            const float taken = dsp::gainsOf(dsp::Quad(decibels))[0];
            ASSERT_LE(floatsApart(exact, taken), 1) << decibels << " dB: " << taken << " against " << exact;
        }
    }
    // Each lane is worked out alone, and what the maths library gives stands where the laws' arithmetic does not.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const dsp::Quad levels = dsp::decibelsOf(dsp::Quad{0.5F, kInfinity, 0, 1});
    EXPECT_EQ(levels[0], dsp::decibelsOf(dsp::Quad(0.5F))[0]);
    EXPECT_EQ(levels[1], kInfinity);
    EXPECT_EQ(levels[2], -kInfinity);
    EXPECT_EQ(levels[3], 0);
    const dsp::Quad gains = dsp::gainsOf(dsp::Quad{-6, -kInfinity, std::numeric_limits<float>::quiet_NaN(), 0});
    EXPECT_EQ(gains[0], dsp::gainsOf(dsp::Quad(-6))[0]);
    EXPECT_EQ(gains[1], 0);
    EXPECT_TRUE(std::isnan(gains[2]));
    EXPECT_EQ(gains[3], 1);
}

// Each held level, from 45 dB below full scale to 12 above it, against the curve worked out in double precision; the
// level rises step by step, so that the fast attack settles the detector on each.
TEST(Compressor, FollowsItsCurveAtEveryHeldLevel) {
    constexpr double kRate = 48000;
    constexpr std::size_t kBlockFrames = 256;
    const struct {
        MixRig::Settings settings;
        double amount, ratio, extraMakeUpDb;
    } cases[] = {
        {{{comp, "0.3"}}, 0.3, 1 + 7 * 0.3, 0},
        {{{comp, "1"}}, 1, 8, 0},
        {{{comp, "0.5"}, {cp_ratio, "1"}}, 0.5, 1.5 * 6.6667, 0},
        {{{comp, "0.5"}, {cp_mk, "0.4"}}, 0.5, 1 + 7 * 0.5, 30 * 0.4 - 6},
    };
    for (const auto& c : cases) {
        RealtimeParams params;
        for (const auto& [param, text] : c.settings) params.publish(param, parsedValue(param, text).value());
        dsp::Compressor compressor;
        const double threshold = -6 - 24 * c.amount;
        const double slope = 1 - 1 / c.ratio;
        bool first = true;
        for (double levelDb = -45; levelDb <= 12; levelDb += 0.25) {
            const auto level = static_cast<float>(std::pow(10, levelDb / 20));
            std::vector<dsp::Stereo> voice;
            for (int block = 0; block < 20; ++block) {
                voice.assign(kBlockFrames, dsp::Stereo{level, -level});
                compressor.process({.params = params,
                                    .frames = kBlockFrames,
                                    .rate = kRate,
                                    .levelStep = dsp::rampStep(dsp::kLevelRampSeconds, kRate),
                                    .first = first},
                                   voice);
                first = false;
            }
            const double overDb = slope * std::max(levelDb - threshold, 0.0);
            const double gainDb = -0.5 * threshold * slope - overDb + c.extraMakeUpDb;
            EXPECT_NEAR(20 * std::log10(voice.back().left / level), gainDb, 2e-4)
                << c.settings[0].second << " at " << levelDb << " dB";
            EXPECT_EQ(voice.back().right, -voice.back().left);
            EXPECT_NEAR(compressor.gainReductionDb(), overDb >= 0.05 ? overDb : 0, 2e-4);
        }
    }
}

// A held voice with one bad sample in it, among four frames or in a block's last few, while the knob rests, glides or
// is off, against the same voice without it: a few blocks later the two are compressed and metered alike, not left at
// their make-up gain for good.
TEST(Compressor, GoesOnCompressingAfterASampleThatIsNotANumber) {
    constexpr float kLevel = 0.9F;
    constexpr std::size_t kBlockFrames = 255;
    constexpr int kBadBlock = 5;
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const dsp::Stereo badFrames[] = {{kNan, kLevel}, {-kNan, 0}, {kLevel, kInfinity}, {-kInfinity, kLevel}};
    const struct {
        const char *first, *withTheBadSample, *after;
    } knobs[] = {{"1", "1", "1"}, {"1", "0.8", "0.8"}, {"0", "0", "1"}};
    for (const auto& knob : knobs) {
        for (const std::size_t badFrame : {kBlockFrames / 2, kBlockFrames - 1}) {
            for (const dsp::Stereo bad : badFrames) {
                SCOPED_TRACE(testing::Message()
                             << "knob " << knob.first << " " << knob.withTheBadSample << " " << knob.after << ", frame "
                             << badFrame << ": " << bad.left << " | " << bad.right);
                RealtimeParams params;
                dsp::Compressor heard;
                dsp::Compressor clean;
                float farthest = 0;
                float farthestMeterDb = 0;
                for (int block = 0; block < 30; ++block) {
                    const char* knobNow =
                        block < kBadBlock ? knob.first : (block == kBadBlock ? knob.withTheBadSample : knob.after);
                    params.publish(comp, parsedValue(comp, knobNow).value());
                    std::vector<dsp::Stereo> voice(kBlockFrames, dsp::Stereo{kLevel, -kLevel});
                    std::vector<dsp::Stereo> cleanVoice = voice;
                    if (block == kBadBlock) voice[badFrame] = bad;
                    const dsp::Block at{.params = params,
                                        .frames = kBlockFrames,
                                        .rate = kRate,
                                        .levelStep = dsp::rampStep(dsp::kLevelRampSeconds, kRate),
                                        .first = block == 0};
                    heard.process(at, voice);
                    clean.process(at, cleanVoice);
                    if (block < 12) continue;
                    farthest = std::max(farthest, std::abs(voice.back().left - cleanVoice.back().left));
                    farthestMeterDb =
                        std::max(farthestMeterDb, std::abs(heard.gainReductionDb() - clean.gainReductionDb()));
                }
                EXPECT_LT(farthest, 1e-4F);
                EXPECT_LT(farthestMeterDb, 0.01F);
                EXPECT_GT(clean.gainReductionDb(), 10) << "it compressed";
            }
        }
    }
}

TEST(Delay, EchoesOnTheNoteValueOfTheTempo) {
    const struct {
        const char* type;
        double bpm, seconds;
    } cases[] = {{"quarter", 0, 0.5}, {"dotted", 120, 0.375}, {"eighth", 100, 0.3}, {"eighth", 1200, 0.05}};
    for (const auto& c : cases) {
        MixRig rig;
        rig.set({{delay, "1"}, {dl_type, c.type}});
        if (c.bpm > 0) zv_pmix_grid(rig.mix, 0, std::llround(kRate * 60 / c.bpm * 65536), 0, false);
        const Samples heard = rig.runImpulse(1).left;
        EXPECT_EQ(peakPosition(std::span(heard).subspan(1)) + 1, std::lround(c.seconds * kRate)) << c.type;
        EXPECT_NEAR(peakOf(std::span(heard).subspan(1)), 0.6, 1e-4);
    }
}

TEST(Delay, PingPongAlternatesSidesAndLosesItsFeedbackEachTime) {
    MixRig rig;
    rig.set({{delay, "1"}, {dl_type, "pingpong"}});
    const auto [left, right] = rig.runImpulse(1.7);
    // The feedback's low-pass smears an impulse but keeps its area.
    const auto areaAt = [](const Samples& side, double seconds) {
        const auto echo = between(side, seconds - 0.01, seconds + 0.1);
        return std::accumulate(echo.begin(), echo.end(), 0.0);
    };
    EXPECT_NEAR(areaAt(left, 0.5), 0.6, 1e-3);
    EXPECT_NEAR(areaAt(right, 1.0), 0.6 * 0.35, 1e-3);
    EXPECT_NEAR(areaAt(left, 1.5), 0.6 * 0.35 * 0.35, 1e-3);
    EXPECT_EQ(areaAt(right, 0.5), 0);
    EXPECT_EQ(areaAt(left, 1.0), 0);
}

TEST(Reverb, DecaysInItsReverbTime) {
    const std::pair<MixRig::Settings, double> cases[] = {{{}, 1.8}, {{{rv_decay, "1"}}, 6}, {{{rv_type, "hall"}}, 1.8}};
    for (const auto& [settings, seconds] : cases) {
        MixRig rig;
        rig.set({{reverb, "1"}});
        rig.set(settings);
        // A short low burst, wide enough to excite many modes and below the damping.
        Samples burst(3 * kRate);
        for (int i = 0; i < 96; ++i) burst[i] = 1 - std::cos(2 * std::numbers::pi * i / 96);
        const Samples tail = rig.run(burst).left;
        const double fallDb = decibels(rmsOf(between(tail, 0.5, 1)) / rmsOf(between(tail, 2.5, 3)));
        EXPECT_NEAR(60 * 2 / fallDb, seconds, 0.05 * seconds);
    }
}

TEST(Reverb, AHallAnswersAfterItsPreDelayAndANewRoomFillsUnheard) {
    MixRig hall;
    hall.set({{reverb, "1"}, {rv_type, "hall"}, {rv_pre, "0.5"}});
    const Samples early = hall.runImpulse(0.2).left;
    EXPECT_EQ(peakOf(between(early, 0.001, 0.071)), 0);
    EXPECT_NEAR(peakOf(between(early, 0.071, 0.072)), 0.35, 1e-4);

    MixRig changed;
    MixRig unchanged;
    for (MixRig* rig : {&changed, &unchanged}) {
        rig->set({{reverb, "1"}});
        rig->runImpulse(0.4);
    }
    changed.set({{rv_type, "hall"}});
    const Samples tail = changed.run(Samples(kRate / 2)).left;
    EXPECT_TRUE(std::ranges::equal(between(tail, 0, 0.149), between(unchanged.run(Samples(kRate / 2)).left, 0, 0.149)));
    EXPECT_GT(peakOf(between(tail, 0.19, 0.2)), 0);
    EXPECT_EQ(peakOf(between(tail, 0.211, 0.5)), 0);
}

TEST(Effects, NoControlClicksWhenItJumps) {
    const MixRig::Settings jumps = {{comp, "1"},       {cp_ratio, "1"},     {cp_mk, "0"},          {comp, "0"},
                                    {eq_lo_g, "1"},    {eq_lo_f, "1"},      {eq_hp_f, "1"},        {eq_hp_f, "0"},
                                    {delay, "1"},      {dl_type, "eighth"}, {dl_type, "pingpong"}, {reverb, "1"},
                                    {rv_pre, "1"},     {rv_type, "hall"},   {pan_voice, "63"},     {pan_voice, "0"},
                                    {mute_voice, "on"}};
    MixRig rig;
    const auto nextStretch = [&] { return rig.run(tone(101, 0.1, kRate, kRate / 2, rig.position)).left; };
    Samples fadeIn = tone(101, 0.1, kRate, kRate);
    for (std::size_t i = 0; i < fadeIn.size(); ++i) fadeIn[i] *= static_cast<float>(i) / kRate;
    Samples heard = rig.run(fadeIn).left;
    for (const auto& jump : jumps) {
        rig.set({jump});
        heard.erase(heard.begin(), heard.end() - 2);
        std::ranges::copy(nextStretch(), std::back_inserter(heard));
        double sharpestBend = 0;
        for (std::size_t i = 2; i < heard.size(); ++i) {
            sharpestBend = std::max<double>(sharpestBend, std::abs(heard[i] - 2 * heard[i - 1] + heard[i - 2]));
        }
        EXPECT_LT(sharpestBend, 0.01 * peakOf(heard)) << definitionOf(jump.first).name << " " << jump.second;
    }
}

TEST(Effects, ATailEndsInTrueSilenceWithoutDenormalsEvenAfterABadSample) {
    MixRig rig;
    MeterGroup meters(kRate);
    rig.mix.meters = &meters;
    rig.set({{comp, "1"},
             {eq_hp_f, "0.1"},
             {eq_lo_g, "1"},
             {eq_hi_g, "1"},
             {delay, "1"},
             {dl_lo, "0.1"},
             {dl_fb, "0.05"},
             {dl_type, "pingpong"},
             {dl_rv, "1"},
             {reverb, "1"},
             {rv_lo, "0.1"},
             {rv_decay, "0.2"}});
    Samples voice = tone(440, 0.5, kRate, kRate);
    voice[100] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isfinite(rig.run(voice).left.back()));
    rig.run(Samples(15 * kRate));

    const Samples silence(kRate);
    std::feclearexcept(FE_UNDERFLOW);
    const Samples heard = rig.run(silence).left;
    EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW));
    EXPECT_EQ(peakOf(heard), 0);
}

TEST(Effects, AnswerAfterTheirTailsDiedAsTheyDidWhenNew) {
    const MixRig::Settings before = {{click_on, "off"}, {comp, "0.5"}, {delay, "1"},  {dl_type, "pingpong"},
                                     {dl_fb, "0.2"},    {dl_rv, "1"},  {reverb, "1"}, {rv_decay, "0"}};
    const MixRig::Settings after = {{comp, "0.8"}, {dl_fb, "0.6"}, {rv_type, "hall"}, {rv_pre, "0.5"}};
    MixRig played;
    played.set(before);
    played.run(tone(440, 0.5, kRate, kRate));
    // Long enough for every tail to fall below what the effects keep, however they rest meanwhile; the controls
    // then move while nothing sounds.
    played.run(Samples(30 * kRate));
    played.set(after);
    played.run(Samples(kRate));
    MixRig fresh;
    fresh.set(before);
    fresh.set(after);
    fresh.run(Samples(kRate / 10));

    const Samples voice = tone(220, 0.3, kRate, kRate / 4);
    Samples note(2 * kRate);
    std::ranges::copy(voice, note.begin());
    const MixRig::Heard again = played.run(note);
    const MixRig::Heard first = fresh.run(note);
    EXPECT_GT(peakOf(between(again.left, 1, 2)), 0) << "the tails ring";
    EXPECT_TRUE(std::ranges::equal(again.left, first.left) && std::ranges::equal(again.right, first.right));
}

} // namespace
} // namespace zv::test
