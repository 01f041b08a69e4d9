#include "engine/device/talk_path.h"

#include "engine/device/audio_card.h"
#include "support/audio/signals.h"
#include "support/engine/talk_hook_generations.h"
#include "support/log/captured_log.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <thread>
#include <tuple>

namespace zv::test {
namespace {

constexpr double kPerformerHz = 1000;
constexpr double kProducerHz = 600;

/// A session core of which only the talk matters, and a producer who hums.
struct TalkRig {
    explicit TalkRig(std::uint32_t sessionRate, std::uint32_t buffer = 256) : rate(sessionRate), bufferFrames(buffer) {
        zv_pmix_init(mix, rate);
        zv_fring_alloc(ring, 1 << 20);
        talk = zv_talk_new({rate, params, mix, ring, captureStart, captureNext, stereo, bufferFrames}, pull(), push(),
                           nullptr);
    }

    TalkPull pull() {
        return [this](std::span<float, kTalkBlockSamples> block) {
            std::ranges::copy(tone(kProducerHz, 0.25, kTalkRate, block.size(), pulled), block.begin());
            pulled += block.size();
            return producerTalks;
        };
    }

    TalkPush push() {
        return [this](std::span<const float, kTalkBlockSamples> block) {
            sent.insert(sent.end(), block.begin(), block.end());
        };
    }

    void run(double seconds, double amplitude = 0.5) {
        for (double done = 0; done < seconds * rate; done += bufferFrames) {
            const Samples voice = tone(kPerformerHz, amplitude, rate, bufferFrames, captureNext);
            zv_fring_write(ring, captureNext, interleaved(voice, Samples(bufferFrames)));
            captureNext += bufferFrames;
            zv_talk_step(*talk);
            Samples io(2 * bufferFrames);
            zv_pmix_run_st(mix, params, io, {}, {}, {}, -1);
            std::ranges::copy(sideOf(io, 0), std::back_inserter(heard));
        }
    }

    double sentLevel() const { return std::abs(toneIn(std::span(sent).last(4800), kPerformerHz, kTalkRate)); }

    std::uint32_t rate;
    std::uint32_t bufferFrames;
    RealtimeParams params;
    zv_pmix mix;
    zv_fring ring;
    std::atomic<std::uint64_t> captureStart{5000};
    std::atomic<std::uint64_t> captureNext{5000};
    std::atomic<bool> stereo{false};
    bool producerTalks = true;
    std::size_t pulled = 0;
    Samples sent;
    Samples heard;
    zv_talk_ptr talk;
};

TEST(TalkPath, AToneGoesBothWaysWholeAtEveryRateAndBuffer) {
    for (const auto& [rate, buffer] :
         {std::pair(44100U, 256U), {48000, 1024}, {96000, 128}, {16000, 1024}, {192000, 1024}}) {
        SCOPED_TRACE(rate);
        TalkRig rig(rate, buffer);
        rig.run(0.5);
        EXPECT_NEAR(rig.sentLevel(), 0.5, 1e-3);
        EXPECT_NEAR(std::abs(toneIn(std::span(rig.heard).last(rate / 4), kProducerHz, rate)), 0.25, 1e-3);
        EXPECT_EQ(zv_talk_stats(*rig.talk).mixUnderruns, 0U);
    }
}

TEST(TalkPath, TheKeyGatesAndTheGainScalesWhatIsSent) {
    TalkRig rig(48000);
    rig.params.publish(Param::hear, *parsedValue(Param::hear, "hear_ptt"));
    rig.run(0.2);
    EXPECT_EQ(rig.sentLevel(), 0);
    zv_talk_hold(*rig.talk, true);
    zv_talk_set_gain_db(*rig.talk, 30);
    rig.stereo = true;
    rig.run(0.2);
    EXPECT_NEAR(rig.sentLevel(), 0.25 * 10, 1e-3) << "the mean of both inputs, 20 dB up";
}

// The engine sets the gain of its settings before the talk thread's first step: 1 dB is the one that a kept value
// taken for the unit gain, rather than its decibels, would lose.
TEST(TalkPath, AGainSetBeforeTheFirstStepScalesWhatIsSent) {
    for (const float gainDb : {1.0F, -6.0F, 20.0F}) {
        TalkRig rig(48000);
        zv_talk_set_gain_db(*rig.talk, gainDb);
        rig.run(0.2);
        EXPECT_NEAR(rig.sentLevel(), 0.5 * std::pow(10, gainDb / 20), 1e-3) << gainDb << " dB";
    }
}

/// FNV-1a over the bits of each sample.
std::uint64_t digestOf(std::span<const float> samples) {
    std::uint64_t digest = 14695981039346656037ULL;
    for (const float sample : samples) {
        for (const auto byte : std::bit_cast<std::array<std::uint8_t, sizeof(float)>>(sample)) {
            digest = (digest ^ byte) * 1099511628211ULL;
        }
    }
    return digest;
}

// The gate opening and closing under the key and the gain ramping up and down, across chunks and blocks, in mono
// and stereo, at the card's rate and another: the same samples, to the bit, as before the gate and the gain learnt
// to pass a whole chunk at rest.
TEST(TalkPath, SendsTheSameSamplesAsBeforeThroughEveryRampOfTheGateAndTheGain) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t buffer;
        bool stereo;
        std::uint64_t digest;
    };
    for (const Case& test :
         {Case{48000, 256, false, 397232964344748465ULL}, Case{48000, 64, true, 10879642826507289542ULL},
          Case{44100, 512, false, 17846203439990180205ULL}, Case{96000, 128, true, 12554915646696753753ULL}}) {
        TalkRig rig(test.rate, test.buffer);
        rig.stereo = test.stereo;
        rig.params.publish(Param::hear, *parsedValue(Param::hear, "hear_ptt"));
        rig.run(0.05);
        for (const auto& [held, gainDb, seconds] : {std::tuple{true, 0.0F, 0.013},
                                                    {true, 6.0F, 0.031},
                                                    {false, 6.0F, 0.004},
                                                    {true, -10.0F, 0.027},
                                                    {false, 3.0F, 0.05},
                                                    {true, 3.0F, 0.1},
                                                    {true, 0.0F, 0.015}}) {
            zv_talk_hold(*rig.talk, held);
            zv_talk_set_gain_db(*rig.talk, gainDb);
            rig.run(seconds, 0.7);
        }
        EXPECT_EQ(digestOf(rig.sent), test.digest) << test.rate << " Hz, " << rig.sent.size() << " samples";
    }
}

TEST(TalkPath, TheProducersVoiceStartsAndStopsWithoutAStep) {
    TalkRig rig(48000);
    for (const bool talks : {true, false, true, false}) {
        rig.producerTalks = talks;
        rig.run(0.1);
    }
    for (std::size_t i = 1; i < rig.heard.size(); ++i) ASSERT_NEAR(rig.heard[i], rig.heard[i - 1], 0.021) << i;
    EXPECT_EQ(rig.heard.back(), 0);
    EXPECT_GT(zv_talk_stats(*rig.talk).emptyPulls, 0U);
}

TEST(TalkPath, NeverSendsWhatWasSaidBeforeTheProducerWasAttached) {
    const auto device = zv_tkdev_new("mic", 1,
                                     {.present = [](auto&, int) { return true; },
                                      .open = [](auto&, auto&, int, double& rate) { return rate = 48000, 0; },
                                      .close = [] {}},
                                     nullptr, 0);
    for (zv_tkdev* source : {static_cast<zv_tkdev*>(nullptr), device.get()}) {
        TalkRig rig(48000);
        zv_talk_set_dev(*rig.talk, source);
        rig.run(0.1);
        zv_talk_set_hooks(*rig.talk, nullptr, nullptr);
        rig.sent.clear();
        rig.run(1);
        zv_tkdev_feed(*device, Samples(48000, 0.5F));

        zv_talk_set_hooks(*rig.talk, rig.pull(), rig.push());
        zv_tkdev_feed(*device, Samples(4800));
        rig.run(0.1, 0);
        EXPECT_EQ(rig.sent.size(), 4800U);
        EXPECT_EQ(peakOf(rig.sent), 0);
    }
}

TEST(TalkPath, NoStepCallsTheHooksBeforeOnceTheyAreReplaced) {
    TalkHookGenerations hooks;
    TalkRig rig(48000);
    std::jthread stepping([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) rig.run(0.01);
    });
    for (int next = 1; next <= 200; ++next) {
        auto [pull, push] = hooks.hooksOf(next);
        zv_talk_set_hooks(*rig.talk, std::move(pull), std::move(push));
        hooks.makeCurrent(next);
        ASSERT_TRUE(waitUntil([&] { return hooks.currentWasCalled(); })) << next;
    }
    stepping.request_stop();
    stepping.join();
    EXPECT_EQ(hooks.lateCalls(), 0);
}

TEST(TalkPath, ARealTalkbackDeviceIsHeardLostAndFoundAgain) {
    PrivatePipeWire daemon({}, 44100);
    const CapturedLog log;
    auto device = zv_tkdev_new("headset", 2, zv_tkdev_ca(), log.get(), 0);
    ASSERT_TRUE(zv_tkdev_lost(*device));
    TalkRig rig(48000);
    zv_talk_set_dev(*rig.talk, device.get());
    const auto stepUntil = [&](const std::function<bool()>& condition) {
        return waitUntil([&] {
            zv_talk_step(*rig.talk);
            return condition();
        });
    };

    for (int round = 1; round <= 2; ++round) {
        daemon.plug({.uid = "headset"});
        zv_audio speaker;
        ASSERT_EQ(zv_audio_open(speaker, "headset", {2, 0}, {}, nullptr), 0);
        ASSERT_EQ(zv_audio_start(speaker, [](const IoBlock& block) { std::ranges::fill(block.output, 0.25F); }), 0);
        EXPECT_TRUE(stepUntil([&] { return std::abs(zv_talk_stats(*rig.talk).deviceRms - 0.25) < 0.005; }));
        EXPECT_EQ(log.count("снова на месте (вход 2, 44100 Гц)"), round);

        daemon.unplug("headset");
        EXPECT_TRUE(stepUntil([&] { return zv_tkdev_lost(*device); }));
        EXPECT_EQ(zv_talk_stats(*rig.talk).devicePeak, 0);
        EXPECT_EQ(log.count("ПРОПАЛО"), round);
    }
}

} // namespace
} // namespace zv::test
