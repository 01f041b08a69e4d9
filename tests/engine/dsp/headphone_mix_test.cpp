#include "engine/dsp/mix_rig.h"
#include "support/basics/vector_halves.h"
#include "support/basics/wait.h"

#include <gmock/gmock.h>

#include <barrier>
#include <bit>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>

namespace zv::test {
namespace {

using enum Param;
constexpr std::size_t kRate = MixRig::kRate;
constexpr std::int64_t kPeriodUnit = 65536;

TEST(HeadphoneMix, PansMutesAndSolosWithinFiveMilliseconds) {
    constexpr float kMusic = 0.1F;
    constexpr float kVoice = 0.02F;
    constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;
    const struct {
        MixRig::Settings settings;
        float left, right;
    } cases[] = {
        {{{pan_music, "0"}}, kMusic + kVoice, kMusic + kVoice},
        {{{pan_music, "-64"}, {pan_voice, "63"}}, kMusic * kSqrt2, kVoice * kSqrt2},
        {{{pan_music, "-32"}, {mute_voice, "on"}}, kMusic * 1.306563F, kMusic * 0.541196F},
        {{{solo_voice, "on"}}, kVoice, kVoice},
        {{{solo_click, "on"}}, 0, 0},
        {{{solo_voice, "on"}, {solo_music, "on"}, {mute_voice, "on"}}, kMusic, kMusic},
    };
    for (const auto& c : cases) {
        MixRig rig;
        const auto play = [&] { return rig.run(Samples(242, kVoice), Samples(242, kMusic)); };
        play();
        rig.set(c.settings);
        const auto [left, right] = play();
        EXPECT_NEAR(left.back(), c.left, 1e-6) << definitionOf(c.settings[0].first).name;
        EXPECT_NEAR(right.back(), c.right, 1e-6) << definitionOf(c.settings[0].first).name;
    }
}

TEST(HeadphoneMix, DimsTheMusicOnlyWhenTheProducersSettingsAllow) {
    const struct {
        MixRig::Settings settings;
        bool talks;
        double expectedDb;
    } cases[] = {
        {{{tb, "old"}}, true, -12},
        {{{tb, "old"}}, false, 0},
        {{{tb, "on"}, {dim_db, "1"}}, false, -40},
        {{{tb, "on"}, {dim_on, "off"}}, true, 0},
        {{{tb, "off"}, {pmic, "ptt"}}, true, 0},
        {{{tb, "off"}, {pmic, "open"}}, true, -12},
    };
    for (const auto& c : cases) {
        MixRig rig;
        rig.set({{talk, "0"}});
        rig.set(c.settings);
        zv_pmix_talk_write(rig.mix, Samples(4800, c.talks ? 0.006F : 0.005F));
        EXPECT_NEAR(decibels(rig.run(Samples(4800), Samples(4800, 1)).left.back()), c.expectedDb, 0.01);
        EXPECT_EQ(rig.mix.talkActive, c.talks);
    }
}

TEST(HeadphoneMix, HoldsTheDimAfterTalkThenReleasesAndCountsWhatTalkLacked) {
    MixRig rig;
    rig.run(Samples(1024));
    EXPECT_EQ(rig.mix.talkUnderruns, 0U) << "nobody has talked yet";
    zv_pmix_talk_write(rig.mix, Samples(100, 0.5F));
    const Samples first = rig.run(Samples(1024)).left;
    EXPECT_NEAR(first[99], 0.5, 1e-6);
    EXPECT_EQ(first[100], 0);
    EXPECT_EQ(rig.mix.talkUnderruns, 924U);

    const Samples music = rig.run(Samples(kRate), Samples(kRate, 1)).left;
    EXPECT_NEAR(decibels(music[0.37 * kRate]), -12, 0.01);
    EXPECT_NEAR(decibels(music[0.53 * kRate]), -6, 0.2);
    EXPECT_EQ(music[0.69 * kRate], 1);
    EXPECT_EQ(zv_pmix_talk_write(rig.mix, Samples(70000)), 65536U);
}

std::vector<std::size_t> clickStarts(const Samples& heard) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 1; i < heard.size(); ++i) {
        if (heard[i - 1] == 0 && heard[i] > 0.49F) starts.push_back(i);
    }
    return starts;
}

TEST(HeadphoneMix, ClicksOnTheGridWithAHigherDownbeat) {
    MixRig rig;
    rig.set({{click, "0.8"}, {click_bar, "3"}});
    // The anchor lies ahead, and a beat is 10,000.5 samples long.
    zv_pmix_grid(rig.mix, 30100, 10000 * kPeriodUnit + kPeriodUnit / 2, 2, true);
    const Samples heard = rig.run(Samples(kRate)).left;
    ASSERT_THAT(clickStarts(heard), testing::ElementsAre(98, 10099, 20099, 30100, 40100));
    EXPECT_EQ(rig.mix.clicks, 5U);
    EXPECT_EQ(rig.mix.tempoMilliBpm, 287986U);
    for (const std::size_t start : clickStarts(heard)) {
        const auto blip = std::span(heard).subspan(start, 480);
        const bool isHigh = std::abs(toneIn(blip, 2000, kRate)) > std::abs(toneIn(blip, 1400, kRate));
        EXPECT_EQ(isHigh, start == 10099 || start == 40100) << start;
    }
}

TEST(HeadphoneMix, KeepsTheOldTempoUntilHalfABeatBeforeTheNewAnchor) {
    MixRig rig;
    rig.set({{click, "0.8"}});
    zv_pmix_grid(rig.mix, 0, 3000 * kPeriodUnit, 0, true);
    zv_pmix_click(rig.mix, 5000, 10000 * kPeriodUnit, 0, true, true);
    zv_pmix_click(rig.mix, 27000, 8000 * kPeriodUnit, 3, true, true);
    zv_pmix_click(rig.mix, 35000, 8000 * kPeriodUnit, 4, true, true);
    EXPECT_THAT(clickStarts(rig.run(Samples(kRate)).left), testing::ElementsAre(5000, 15000, 27000, 35000, 43000));

    // Whatever numbers the peer sends.
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t anchor : {kMin, kMax}) {
        for (const std::int64_t period : {kMin, std::int64_t{1}, kMax}) {
            zv_pmix_click(rig.mix, anchor, period, anchor, true, true);
            EXPECT_LE(peakOf(rig.run(Samples(256)).left), 0.51);
        }
    }
}

TEST(SpectrumAnalyzer, ShowsAToneInItsBandAndStartsAfreshAfterAPause) {
    zv_spec analyzer(kRate);
    SpectrumFrame frame{};
    const auto hear = [&](const Samples& samples) {
        zv_spec_step(analyzer);
        zv_spec_feed(analyzer, samples);
        zv_spec_step(analyzer);
        return zv_spec_get(analyzer, frame);
    };
    ASSERT_EQ(zv_spec_set(analyzer, true, true), 0);
    const double centreOfBand40 = 20 * std::pow(1000, 40.5 / 56);
    EXPECT_EQ(hear(tone(centreOfBand40, 0.1, kRate, 4095)), 0U) << "not a whole window yet";
    EXPECT_EQ(hear(tone(centreOfBand40, 0.1, kRate, 4096)), 1U);
    EXPECT_EQ(frame[40], 195) << "-23 dB of power, in a band that is 7 % wider than the window";
    EXPECT_LT(frame[30], 20);

    hear(Samples(kRate / 2));
    EXPECT_NEAR(frame[40], 195 * std::exp(-1), 1) << "one time constant of falling";
    zv_spec_set(analyzer, false, true);
    zv_spec_set(analyzer, true, true);
    hear(Samples(4096));
    EXPECT_THAT(frame, testing::Each(0));
}

TEST(SpectrumAnalyzer, HearsTheVoiceBeforeItsFaderOnItsOwnThread) {
    MixRig rig;
    rig.set({{voice, "0"}});
    ASSERT_EQ(zv_pmix_spec(rig.mix, true), 0);
    SpectrumFrame frame{};
    ASSERT_TRUE(waitUntil([&] {
        rig.run(tone(1000, 0.5, kRate, 480));
        return zv_pmix_spec_get(rig.mix, frame) > 0;
    }));
    EXPECT_EQ(std::ranges::max_element(frame) - frame.begin(), 31);
}

#if defined(__x86_64__)
/// The analyzer's thread starts with the vector state of the thread that first switches it on, in the application
/// the main thread with its upper halves left set: it still measures with them clear.
TEST(SpectrumAnalyzer, MeasuresOnItsThreadWithNoUpperVectorHalfLeftSet) {
    if (!haveWideVectors()) GTEST_SKIP() << "this processor has no wide vector registers";
    if (!kCanLookAtAnotherThread) GTEST_SKIP() << "another thread's registers cannot be looked at here";
    zv_spec analyzer(kRate);
    setAnUpperHalf();
    ASSERT_TRUE(upperHalfSet());
    ASSERT_EQ(zv_spec_set(analyzer, true, false), 0);
    ASSERT_TRUE(waitUntil([&] { return analyzer.wakeUps.load() > 0; }));
    EXPECT_FALSE(upperHalfSetOn(analyzer.thread.native_handle()));
}
#endif

TEST(SpectrumAnalyzer, TheMixFeedsItAsTheLastOfTwoThreadsThatSwitchedItAtOnceLeftIt) {
    // The performer's switch and the producer's ask come from two threads; the mix's copy of the switch must end as
    // the analyzer's own does, whichever of the two copies last.
    MixRig rig;
    std::barrier together(3);
    const auto switching = [&](bool on) {
        return std::jthread([&rig, &together, on] {
            for (int round = 0; round < 3000; ++round) {
                together.arrive_and_wait();
                zv_pmix_spec(rig.mix, round % 2 == 0 ? on : !on);
                together.arrive_and_wait();
            }
        });
    };
    const std::jthread performer = switching(true);
    const std::jthread producer = switching(false);
    int stale = 0;
    for (int round = 0; round < 3000; ++round) {
        together.arrive_and_wait();
        together.arrive_and_wait();
        stale += rig.mix.feedsAnalyzer.load() != zv_pmix_spec_is_on(rig.mix) ? 1 : 0;
    }
    EXPECT_EQ(stale, 0);
}

/// A mix rig whose mix feeds meters, as the card's thread has it, so that a digest holds the meters' figures too.
struct MeteredMixRig : MixRig {
    explicit MeteredMixRig(LoopBuild build = widestLoopBuild()) : MixRig(build) { mix.meters = meters.get(); }

    std::unique_ptr<MeterGroup> meters = std::make_unique<MeterGroup>(kRate);
};

/// Every bit of a stretch of output, so that a faster path through the mix can be held to the samples it gave.
std::uint64_t digestOf(float value, std::uint64_t digest) {
    return (digest ^ std::bit_cast<std::uint32_t>(value)) * 1099511628211U;
}

/// With the mix's own figures and the meters' of the same stretch.
std::uint64_t digestOf(const MixRig::Heard& heard, MeteredMixRig& rig, std::uint64_t digest) {
    for (const Samples* side : {&heard.left, &heard.right}) {
        for (const float sample : *side) digest = digestOf(sample, digest);
    }
    digest =
        digestOf(static_cast<float>(rig.mix.outputPeakMillionths.load()), digestOf(rig.mix.outputRms.load(), digest));
    for (MeterGroup::Entry entry; rig.meters->pop(entry);) {
        for (std::size_t member = 0; member <= output_meter::talk; ++member)
            digest = digestOf(entry.squares[member], digestOf(entry.peak[member], digest));
    }
    return digest;
}

TEST(HeadphoneMix, GivesTheSameBitsThroughSilenceSoundAndMovingControls) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(build == LoopBuild::wide ? "the wide build" : "the plain build");
        MeteredMixRig rig(build);
        rig.set({{click, "0.8"}, {delay, "0.4"}, {reverb, "0.5"}, {comp, "0.6"}, {talk, "0.7"}});
        zv_pmix_grid(rig.mix, 3000, 9000 * kPeriodUnit, 0, true);
        const Samples sung = tone(440, 0.3, kRate, kRate / 2);
        const Samples backing = tone(110, 0.2, kRate, kRate / 2);
        const Samples silence(kRate / 2);
        const MixRig::Settings moves[] = {
            {},
            {{voice, "0.3"}, {reverb, "0"}},
            {{mute_voice, "on"}, {delay, "0"}},
            {{mute_voice, "off"}, {comp, "0"}, {pan_voice, "-40"}},
            {{solo_voice, "on"}, {rv_decay, "0.9"}},
            {{solo_voice, "off"}, {click_on, "off"}, {dl_fb, "0.8"}},
        };
        std::uint64_t digest = 14695981039346656037U;
        bool talks = false;
        for (const MixRig::Settings& move : moves) {
            rig.set(move);
            // Talk dims the music for a while; without it every gain of the mix comes to rest.
            talks = !talks;
            if (talks) zv_pmix_talk_write(rig.mix, tone(300, 0.1, kRate, 3000));
            digest = digestOf(rig.run(sung, backing), rig, digest);
            digest = digestOf(rig.run(silence, backing), rig, digest);
            digest = digestOf(rig.run(sung), rig, digest);
            digest = digestOf(rig.run(silence), rig, digest);
            digest = digestOf(rig.mix.gainReductionDb.load(), digest);
        }
        // Two seconds in which every tail dies and every control comes to rest, then silence at rest.
        for (int second = 0; second < 4; ++second) digest = digestOf(rig.run(silence), rig, digest);
        EXPECT_EQ(digest, 792242423650930407U);
    }
}

/// The producer talks on and on, so the music stays dimmed for many blocks while pans and mutes rest away from 1:
/// with meters and without, every source sounding, and each mute shown on its own meter.
TEST(HeadphoneMix, GivesTheSameBitsWhileTheDimHoldsOverPannedAndMutedSources) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(build == LoopBuild::wide ? "the wide build" : "the plain build");
        const MixRig::Settings cases[] = {
            {},
            {{pan_music, "-40"}, {pan_voice, "50"}, {pan_click, "-7"}, {pan_talk, "25"}},
            {{mute_talk, "on"}},
            {{mute_click, "on"}, {pan_music, "13"}},
            {{mute_voice, "on"}},
        };
        constexpr std::size_t kStretch = kRate / 8 + 3; // the last block of each stretch 115 frames long
        const Samples sung = tone(440, 0.3, kRate, kStretch);
        const Samples backing = tone(110, 0.2, kRate, kStretch);
        const Samples said = tone(300, 0.1, kRate, kStretch);
        const auto bitsOf = [](const MixRig::Heard& heard) {
            std::uint64_t bits = 14695981039346656037U;
            for (const Samples* side : {&heard.left, &heard.right}) {
                for (const float sample : *side) bits = digestOf(sample, bits);
            }
            return bits;
        };
        std::uint64_t digest = 14695981039346656037U;
        for (const MixRig::Settings& settings : cases) {
            MeteredMixRig metered(build);
            MixRig plain(build);
            for (MixRig* rig : {static_cast<MixRig*>(&metered), &plain}) {
                rig->set({{click, "0.8"}, {talk, "0.7"}});
                rig->set(settings);
                zv_pmix_grid(rig->mix, 0, 6000 * kPeriodUnit, 0, true);
            }
            for (int stretch = 0; stretch < 4; ++stretch) {
                zv_pmix_talk_write(metered.mix, said);
                zv_pmix_talk_write(plain.mix, said);
                const MixRig::Heard heard = metered.run(sung, backing);
                EXPECT_EQ(bitsOf(plain.run(sung, backing)), bitsOf(heard)) << "the meters change nothing that is heard";
                EXPECT_EQ(metered.mix.dimPerMille.load(), 1000U) << "held from the first block";
                digest = digestOf(heard, metered, digest);
            }
        }
        EXPECT_EQ(digest, 10908952781599373795U);
    }
}

TEST(HeadphoneMix, GivesTheSameBitsWhenTalkAndClicksStartAfterTheirFadersMovedInSilence) {
    MeteredMixRig rig;
    rig.set({{click, "0.8"}, {talk, "0.7"}});
    zv_pmix_grid(rig.mix, 700, 2500 * kPeriodUnit, 0, true);
    const Samples sung = tone(330, 0.2, kRate, 900);
    const Samples pause(300); // shorter than a fader's glide
    // Each move comes while the producer is silent, and its fader glides on through silent blocks, with or without a
    // click in them; talk then starts, and clicks sound every 2,500 samples throughout.
    const MixRig::Settings moves[] = {
        {{talk, "0.2"}},      {{click_on, "off"}},         {{click_on, "on"}, {click, "0.3"}},
        {{pan_talk, "-60"}},  {{mute_click, "on"}},        {{mute_click, "off"}, {pan_talk, "0"}},
        {{talk, "0"}},        {{talk, "1"}, {click, "1"}}, {{solo_talk, "on"}},
        {{solo_talk, "off"}},
    };
    std::uint64_t digest = 14695981039346656037U;
    for (const MixRig::Settings& move : moves) {
        rig.set(move);
        digest = digestOf(rig.run(pause), rig, digest);
        zv_pmix_talk_write(rig.mix, tone(300, 0.1, kRate, 200));
        digest = digestOf(rig.run(sung), rig, digest);
        digest = digestOf(rig.run(pause), rig, digest);
    }
    EXPECT_EQ(digest, 17329583463319082481U);
}

TEST(HeadphoneMix, GivesTheSameBitsWithBothEffectsDrivenHardWhileTheirControlsMove) {
    MixRig rig;
    rig.set({{delay, "1"}, {reverb, "1"}, {dl_rv, "0.7"}, {dl_fb, "1"}, {rv_decay, "1"}});
    zv_pmix_grid(rig.mix, 0, 12000 * kPeriodUnit, 0, true);
    const Samples sung = tone(523, 0.9, kRate, kRate / 4);
    const Samples silence(kRate / 4);
    // Each move changes the room, the pre-delay, the note value or a filter while the tails ring.
    const MixRig::Settings moves[] = {
        {},
        {{rv_type, "hall"}, {rv_pre, "1"}},
        {{dl_type, "pingpong"}, {rv_hi, "0"}, {dl_hi, "1"}},
        {{rv_type, "room"}, {rv_pre, "0"}, {rv_lo, "1"}, {dl_lo, "1"}},
        {{dl_type, "dotted"}, {rv_decay, "0"}, {dl_fb, "0.5"}, {rv_hi, "1"}},
        {{dl_type, "pingpong"}, {rv_type, "hall"}, {rv_lo, "0"}, {dl_hi, "0"}, {rv_decay, "0.8"}},
        {{dl_type, "eighth"}, {dl_rv, "0"}, {dl_lo, "0"}},
    };
    std::uint64_t digest = 14695981039346656037U;
    for (const MixRig::Settings& move : moves) {
        rig.set(move);
        for (const Samples* voice : {&sung, &silence}) {
            const MixRig::Heard heard = rig.run(*voice);
            for (const Samples* side : {&heard.left, &heard.right}) {
                for (const float sample : *side) digest = digestOf(sample, digest);
            }
        }
        // The tempo moves too, so the echo's taps glide.
        zv_pmix_grid(rig.mix, rig.position, (9000 + 500 * (digest % 7)) * kPeriodUnit, 0, true);
    }
    EXPECT_EQ(digest, 56073478522992444U);
}

/// The voice and the music, mono and of the same length, in blocks of the lengths given, one after the other.
MixRig::Heard runInBlocks(MixRig& rig, std::span<const float> voice, std::span<const float> music,
                          std::span<const std::size_t> lengths) {
    Samples io = interleaved(music, music);
    std::size_t next = 0;
    for (std::size_t first = 0; first < voice.size(); next = (next + 1) % lengths.size()) {
        const std::size_t frames = std::min(lengths[next], voice.size() - first);
        zv_pmix_run_st(rig.mix, rig.params, std::span(io).subspan(2 * first, 2 * frames), voice.subspan(first, frames),
                       {}, {}, rig.position);
        rig.position += static_cast<std::int64_t>(frames);
        first += frames;
    }
    return {sideOf(io, 0), sideOf(io, 1)};
}

TEST(HeadphoneMix, GivesTheSameBitsWhenTheEffectsRestInSilenceBetweenBlocksOfAnyLength) {
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(build == LoopBuild::wide ? "the wide build" : "the plain build");
        MeteredMixRig rig(build);
        rig.set({{delay, "0.5"}, {reverb, "0.6"}, {dl_rv, "0.4"}, {dl_fb, "0.1"}, {rv_decay, "0.1"}});
        zv_pmix_grid(rig.mix, 0, 6000 * kPeriodUnit, 0, true);
        const Samples sung = tone(440, 0.5, kRate, 2500);
        const Samples negativeZeros(3000, -0.0F);
        const Samples silence(3000);
        const Samples restful(5 * kRate); // long enough for both tails to die and both effects to rest
        const std::size_t lengths[] = {1, 7, 128, 1024, 64, 300, 2, 1000, 256};
        // Each move comes once both effects rest, or while the reverb alone rings, and its levels glide on through
        // silence of either sign, in the voice and in the music, before the voice sounds again.
        const MixRig::Settings moves[] = {
            {},
            {{delay, "0"}},
            {{delay, "0.8"}, {reverb, "0"}},
            {{reverb, "1"}, {dl_rv, "0"}},
            {{dl_rv, "1"}, {dl_type, "pingpong"}},
            {{rv_decay, "1"}}, // the reverb rings on after the echo rests
            {{rv_decay, "0.1"}, {dl_rv, "0.3"}},
            {{voice, "0"}},
            {{voice, "0.6"}, {mute_voice, "on"}},
            {{mute_voice, "off"}, {pan_voice, "50"}},
        };
        std::uint64_t digest = 14695981039346656037U;
        for (std::size_t move = 0; move < std::size(moves); ++move) {
            const std::span<const std::size_t> blocks = std::span(lengths).subspan(move % 3);
            digest = digestOf(runInBlocks(rig, restful, restful, blocks), rig, digest);
            rig.set(moves[move]);
            digest = digestOf(runInBlocks(rig, negativeZeros, silence, blocks), rig, digest);
            digest = digestOf(runInBlocks(rig, silence, negativeZeros, blocks), rig, digest);
            digest = digestOf(runInBlocks(rig, sung, silence, blocks), rig, digest);
        }
        EXPECT_EQ(digest, 1598366814535543900U);
    }
}

/// The same with the voice in interleaved frames, as the card's thread hands over what it captured: the left as
/// given and the right at half of it, or the left alone with `monoVoice`.
MixRig::Heard runFramesInBlocks(MixRig& rig, std::span<const float> voice, std::span<const float> music,
                                std::span<const std::size_t> lengths, bool monoVoice) {
    Samples io = interleaved(music, music);
    Samples halved(voice.size());
    std::ranges::transform(voice, halved.begin(), [](float sample) { return sample / 2; });
    const Samples frames = interleaved(voice, halved);
    std::size_t next = 0;
    for (std::size_t first = 0; first < voice.size(); next = (next + 1) % lengths.size()) {
        const std::size_t count = std::min(lengths[next], voice.size() - first);
        zv_pmix_run_frames(rig.mix, rig.params, std::span(io).subspan(2 * first, 2 * count),
                           std::span(frames).subspan(2 * first, 2 * count), monoVoice, {}, rig.position);
        rig.position += static_cast<std::int64_t>(count);
        first += count;
    }
    return {sideOf(io, 0), sideOf(io, 1)};
}

TEST(HeadphoneMix, GivesTheSameBitsWhileTheVoiceIsSilentAndWhatFollowsItRingsOrMoves) {
    // A silent voice and its send stay in their buffers from one block to the next. What comes after the voice may
    // still write them or read them, and each case has it do so through seconds of silence: an echo that rings on into
    // the reverb once the compressor's detector has closed, a boosted band that rings on and goes flat in the silence,
    // the analyzer that hears the voice, and the voice's fader gliding through silence of either sign.
    const MixRig::Settings cases[] = {
        {{comp, "0.6"}, {cp_rel, "0"}, {delay, "0.8"}, {dl_fb, "1"}, {dl_rv, "1"}, {reverb, "0.7"}, {rv_decay, "0.2"}},
        {{comp, "0.6"},
         {cp_rel, "0"},
         {eq_lo_t, "bell"},
         {eq_lo_f, "0"},
         {eq_lo_q, "1"},
         {eq_lo_g, "1"},
         {delay, "0.3"}},
        {{eq_mid_g, "1"}, {eq_mid_q, "1"}, {delay, "0.3"}, {dl_fb, "0.2"}},
        {{eq_lo_g, "0"}, {eq_hp_f, "0.5"}, {reverb, "0.5"}, {rv_decay, "0.9"}},
    };
    const MixRig::Settings movesInSilence[] = {
        {{voice, "0.3"}},
        {{eq_mid_g, "0.5"}, {eq_lo_g, "0.5"}, {eq_hp_f, "0"}, {voice, "0.8"}},
        {{voice, "0"}, {dl_fb, "0"}},
    };
    const Samples sung = tone(440, 0.6, kRate, 3000);
    const Samples silence(3 * kRate);
    const Samples negativeZeros(kRate / 2, -0.0F);
    const std::size_t lengths[] = {256, 1, 300, 1024, 64, 7, 128};
    for (const LoopBuild build : eachBuild()) {
        SCOPED_TRACE(build == LoopBuild::wide ? "the wide build" : "the plain build");
        std::uint64_t digest = 14695981039346656037U;
        for (const MixRig::Settings& settings : cases) {
            for (const int path : {0, 1, 2}) {
                MeteredMixRig rig(build);
                rig.set(settings);
                zv_pmix_grid(rig.mix, 0, 5000 * kPeriodUnit, 0, true);
                if (path == 2) ASSERT_EQ(zv_pmix_spec(rig.mix, true), 0);
                const auto run = [&](std::span<const float> voice) {
                    const Samples music(voice.size());
                    return path == 0 ? runInBlocks(rig, voice, music, lengths)
                                     : runFramesInBlocks(rig, voice, music, lengths, path == 2);
                };
                for (const MixRig::Settings& move : movesInSilence) {
                    digest = digestOf(run(sung), rig, digest);
                    digest = digestOf(run(silence), rig, digest);
                    rig.set(move);
                    digest = digestOf(run(negativeZeros), rig, digest);
                    digest = digestOf(run(silence), rig, digest);
                }
            }
        }
        EXPECT_EQ(digest, 17078624250148541215U);
    }
}

TEST(HeadphoneMix, HearsSilenceOfPositiveZerosAsItHearsSilenceOfNegativeZeros) {
    // Silence of -0 is never known to hold +0, so every stage reads it; silence of +0 is left in the mix's buffers
    // and the stages are told so. The two must sound and meter the same, sample for sample, whatever rings on in the
    // silence and wherever a stage that rested comes in. Each case moves its controls after silences of several
    // lengths, so that one of them falls where the compressor has closed and what follows it still rings: a bell
    // after the compressor while the bands after it come in, and an echo kept from the resting reverb until it is
    // sent there.
    const struct {
        MixRig::Settings settings;
        MixRig::Settings move;
        std::vector<std::size_t> tenthsBeforeIt;
    } cases[] = {
        {{{comp, "0.6"}, {cp_rel, "0"}, {eq_lo_t, "bell"}, {eq_lo_f, "0"}, {eq_lo_q, "1"}, {eq_lo_g, "1"}},
         {{eq_mid_g, "0.9"}, {eq_mid_q, "1"}, {eq_hi_g, "0.1"}, {eq_hi_q, "1"}},
         {10, 14, 18, 22}},
        {{{comp, "0.6"}, {cp_rel, "0"}, {eq_mid_g, "1"}, {eq_mid_f, "0"}, {eq_mid_q, "1"}},
         {{eq_hi_g, "0.9"}, {eq_hi_q, "1"}, {eq_hp_f, "0.3"}, {voice, "0.3"}},
         {2, 14}},
        {{{delay, "0.6"}, {dl_fb, "1"}, {dl_rv, "0"}, {rv_decay, "0"}}, {{dl_rv, "1"}, {reverb, "0.8"}}, {20, 40, 80}},
    };
    const Samples sung = tone(440, 0.6, kRate, 3000);
    const std::size_t lengths[] = {256, 1, 300, 1024, 64, 7, 128};
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        for (const int path : {0, 1, 2}) {
            for (const std::size_t tenths : cases[c].tenthsBeforeIt) {
                std::vector<MixRig::Heard> heard[2];
                std::vector<float> figures[2];
                for (const float zero : {0.0F, -0.0F}) {
                    const std::size_t side = std::signbit(zero) ? 1 : 0;
                    MeteredMixRig rig;
                    rig.set(cases[c].settings);
                    zv_pmix_grid(rig.mix, 0, 5000 * kPeriodUnit, 0, true);
                    if (path == 2) ASSERT_EQ(zv_pmix_spec(rig.mix, true), 0);
                    const auto run = [&](std::span<const float> voice) {
                        const Samples music(voice.size());
                        heard[side].push_back(path == 0 ? runInBlocks(rig, voice, music, lengths)
                                                        : runFramesInBlocks(rig, voice, music, lengths, path == 2));
                        figures[side].push_back(rig.mix.gainReductionDb.load());
                        figures[side].push_back(static_cast<float>(rig.mix.outputPeakMillionths.load()));
                        figures[side].push_back(rig.mix.outputRms.load());
                        for (MeterGroup::Entry entry; rig.meters->pop(entry);) {
                            figures[side].insert(figures[side].end(), entry.peak.begin(), entry.peak.end());
                            figures[side].insert(figures[side].end(), entry.squares.begin(), entry.squares.end());
                        }
                    };
                    run(sung);
                    run(Samples(tenths * kRate / 10, zero));
                    rig.set(cases[c].move);
                    run(Samples(kRate, zero));
                }
                ASSERT_EQ(heard[0].size(), heard[1].size());
                for (std::size_t run = 0; run < heard[0].size(); ++run) {
                    // By value, in which -0 and +0 are equal.
                    EXPECT_TRUE(std::ranges::equal(heard[0][run].left, heard[1][run].left) &&
                                std::ranges::equal(heard[0][run].right, heard[1][run].right))
                        << c << " " << path << " " << tenths << " " << run;
                }
                EXPECT_EQ(figures[0], figures[1]) << c << " " << path << " " << tenths;
            }
        }
    }
}

TEST(HeadphoneMix, HearsAVoiceThatSoundsAnywhereInABlockAfterHeldSilenceAndSilenceAfterIt) {
    // The voice's buffer keeps a count of the frames known to hold +0. One sample that sounds after seconds of
    // silence, at the first, a middle or the last frame of a block shorter than the silence's, must be heard, in
    // every form the voice comes in; and the silence after it, in a longer block or with no voice at all, must be
    // heard as silence where the sample was.
    enum Form { monoArray, twoArrays, stereoFrames, monoFrames, noVoice };
    const auto runBlock = [](MixRig& rig, Form form, std::span<const float> voice) {
        Samples io(2 * voice.size());
        const Samples frames =
            interleaved(voice, form == monoFrames ? Samples(voice.size()) : Samples(voice.begin(), voice.end()));
        if (form == stereoFrames || form == monoFrames) {
            zv_pmix_run_frames(rig.mix, rig.params, io, frames, form == monoFrames, {}, rig.position);
        } else {
            zv_pmix_run_st(rig.mix, rig.params, io, form == noVoice ? std::span<const float>() : voice,
                           form == twoArrays ? voice : std::span<const float>(), {}, rig.position);
        }
        rig.position += static_cast<std::int64_t>(voice.size());
        return io;
    };
    const auto silentFrames = [](const Samples& io) {
        std::size_t silent = 0;
        for (const float sample : io) silent += std::bit_cast<std::uint32_t>(sample) == 0 ? 1 : 0;
        return silent / 2;
    };
    for (const Form form : {monoArray, twoArrays, stereoFrames, monoFrames}) {
        for (const std::size_t frames : {std::size_t{1}, std::size_t{7}, std::size_t{256}, kMaxMixFrames}) {
            for (const std::size_t at : {std::size_t{0}, frames / 2, frames - 1}) {
                MixRig rig;
                for (int block = 0; block < 50; ++block) runBlock(rig, form, Samples(kMaxMixFrames));
                runBlock(rig, form, Samples(frames));
                Samples sung(frames);
                sung[at] = 0.5F;
                const Samples heard = runBlock(rig, form, sung);
                EXPECT_EQ(silentFrames(heard), frames - 1) << form << " " << frames << " " << at;
                EXPECT_GT(heard[2 * at], 0) << form << " " << frames << " " << at;
                EXPECT_GT(heard[2 * at + 1], 0) << form << " " << frames << " " << at;
                EXPECT_EQ(silentFrames(runBlock(rig, form, Samples(kMaxMixFrames))), kMaxMixFrames)
                    << form << " " << frames << " " << at;
                runBlock(rig, form, sung);
                for (int block = 0; block < 50; ++block) runBlock(rig, noVoice, Samples(frames));
                EXPECT_EQ(silentFrames(runBlock(rig, noVoice, Samples(kMaxMixFrames))), kMaxMixFrames)
                    << form << " " << frames << " " << at;
            }
        }
    }
}

TEST(HeadphoneMix, GivesTheSameBitsWhenANewRoomSilencesTheReverbAtOnceBeforeALongerBlock) {
    // A new room that takes over from one that rings leaves the reverb silent at once. Beyond a shorter first silent
    // block the tail and the returns hold what the old room gave last, which a longer block after it must write as
    // zeros again: the tail while the echo still sounds and the tail is added to it, the returns once the echo rests
    // too and a panned voice takes them into the sum.
    const struct {
        MixRig::Settings settings;
        std::size_t framesBeforeTheNewRoom;
    } cases[] = {
        {{{rv_decay, "0.8"}}, kRate / 2},
        {{{rv_decay, "1"}, {dl_fb, "0.1"}, {pan_voice, "40"}}, 6 * kRate},
    };
    std::uint64_t digest = 14695981039346656037U;
    for (const auto& c : cases) {
        for (const std::size_t frames : {1, 7, 300}) {
            for (const std::size_t phase : {0, 1}) {
                MeteredMixRig rig;
                rig.set({{reverb, "0.8"}, {rv_type, "room"}});
                rig.set(c.settings);
                zv_pmix_grid(rig.mix, 0, 6000 * kPeriodUnit, 0, true); // echoes that die within seconds
                const std::size_t lengths[] = {1024, frames, 1024};
                const std::span<const std::size_t> blocks = std::span(lengths).subspan(phase);
                const Samples sung = tone(440, 0.5, kRate, 2500);
                const Samples before(c.framesBeforeTheNewRoom);
                const Samples after(kRate / 2);
                digest = digestOf(runInBlocks(rig, sung, sung, blocks), rig, digest);
                digest = digestOf(runInBlocks(rig, before, before, blocks), rig, digest);
                rig.set({{rv_type, "hall"}});
                digest = digestOf(runInBlocks(rig, after, after, blocks), rig, digest);
            }
        }
    }
    EXPECT_EQ(digest, 7679227766029915068U);
}

TEST(HeadphoneMix, GivesTheSameBitsWhenTheMusicSoundsAnywhereInSilenceThatRests) {
    // Music of +0, where the voice, the click, the talk and the effects' returns are +0 as well, is left in the block
    // as the sum and taken as silence by the meters. A sample of the music that sounds or is not +0, at the first, a
    // middle or the last frame of a block of several lengths, and a return that still rings while the music is +0, must
    // each be summed and metered as before, in either form of the voice; so must talk that sounds over music of +0.
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Samples music(2 * kRate);
    const std::size_t sounding[] = {0, 255, 256 + 128, 1000, 1299, 4000, kRate - 1};
    for (std::size_t at = 0; at < std::size(sounding); ++at) {
        music[sounding[at]] = at % 2 == 0 ? 0.25F : -1e-3F;
        // Far enough apart that each lies in a block of +0 of its own.
        music[kRate + 3000 * (at + 1) + sounding[at] % 1000] = at % 3 == 0 ? -0.0F : at % 3 == 1 ? denormal : nan;
    }
    const Samples sung = tone(440, 0.6, kRate, 2000);
    const Samples silence(music.size());
    const Samples restful(5 * kRate); // long enough for both tails to die and both effects to rest
    const std::size_t lengths[] = {256, 1, 300, 1024, 64, 7, 128};
    std::uint64_t digest = 14695981039346656037U;
    const MixRig::Settings cases[] = {
        {{delay, "0"}},
        {{delay, "0.5"}, {dl_fb, "0.3"}, {reverb, "0.4"}, {rv_decay, "0.1"}},
    };
    for (const MixRig::Settings& settings : cases) {
        for (const bool frames : {false, true}) {
            MeteredMixRig rig;
            rig.set(settings);
            zv_pmix_grid(rig.mix, 0, 5000 * kPeriodUnit, 0, true);
            const auto run = [&](std::span<const float> voice, std::span<const float> backing) {
                return frames ? runFramesInBlocks(rig, voice, backing, lengths, false)
                              : runInBlocks(rig, voice, backing, lengths);
            };
            digest = digestOf(run(sung, Samples(sung.size())), rig, digest);
            digest = digestOf(run(silence, music), rig, digest); // while the effects ring on
            digest = digestOf(run(restful, restful), rig, digest);
            digest = digestOf(run(silence, music), rig, digest);
            digest = digestOf(run(silence, silence), rig, digest);
            digest = digestOf(run(silence, music), rig, digest);
            // The producer's talk, with nothing to dim the music for it, is the one source that sounds.
            rig.set({{dim_on, "0"}});
            zv_pmix_talk_write(rig.mix, tone(300, 0.1, kRate, 3000));
            digest = digestOf(run(silence, music), rig, digest);
        }
    }
    EXPECT_EQ(digest, 16248171546194249410U);
}

} // namespace
} // namespace zv::test
