#include "app/test_tone.h"

#include "base/audio/fake_audio_devices.h"
#include "base/audio/system_audio_devices.h"
#include "support/basics/wait.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>

namespace zv {
namespace {

TEST(TestTone, BeepsTwiceWithRampsAndAGap) {
    const double rate = 48000;
    double phase = 0;
    double peakFirst = 0;
    double peakGap = 0;
    double peakSecond = 0;
    double peakAfter = 0;
    double firstSample = 1;
    for (int frame = 1; frame <= int(1.4 * rate); ++frame) {
        const double t = frame / rate;
        const double value = std::abs(TestTone::sample(t, phase, rate));
        if (frame == 1) firstSample = value;
        if (t < 0.45) {
            peakFirst = std::max(peakFirst, value);
        } else if (t < 0.75) {
            peakGap = std::max(peakGap, value);
        } else if (t < 1.2) {
            peakSecond = std::max(peakSecond, value);
        } else {
            peakAfter = std::max(peakAfter, value);
        }
    }
    EXPECT_NEAR(peakFirst, 0.1, 1e-3);
    EXPECT_NEAR(peakSecond, 0.1, 1e-3);
    EXPECT_LT(peakGap, 1e-9);
    EXPECT_LT(peakAfter, 1e-9);
    EXPECT_LT(firstSample, 1e-4) << "a beep starts from silence";

    double top = std::asin(1.0); // where the sine peaks
    EXPECT_NEAR(TestTone::sample(0.015, top, rate), 0.05, 1e-9) << "halfway up the 30 ms ramp";
}

TEST(TestTone, PutsTheLeftSignalOnTheChosenChannel) {
    const struct {
        int pair, outputs;
        std::vector<int> channels;
    } cases[] = {{3, 4, {2, 3}}, {3, 2, {0, 1}}, {1, 4, {0, 1}}, {2, 3, {1, 2}}, {2, 2, {0, 1}}, {1, 1, {0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(TestTone::channels(c.pair, c.outputs), c.channels) << c.pair << " of " << c.outputs;
    }
}

TEST(TestTone, AnEarlierEndingLeavesALaterToneAlone) {
    test::ManualClock clock;
    const auto devices = std::make_shared<ZVFakeAudioDevices>(
        AudioDevices{ZVAudioDevice::withChannels("card", "Card", 0, 2, 48000)}, std::nullopt, "card");
    auto live = std::make_shared<int>(0);
    TestTone tone(devices, clock, [live](os::AudioStream::Settings, os::AudioStream::Processor) {
        ++*live;
        return std::shared_ptr<void>(new int, [live](void* playing) {
            --*live;
            delete static_cast<int*>(playing);
        });
    });
    std::vector<int> done;
    ASSERT_TRUE(tone.play(std::nullopt, 1, true, true, [&done] { done.push_back(1); }));
    clock.advance(0.5);
    ASSERT_TRUE(tone.play(std::nullopt, 1, true, false, [&done] { done.push_back(2); }));
    EXPECT_EQ(*live, 1) << "the second tone replaced the first at once";

    clock.advance(0.9); // the first start's ending
    EXPECT_EQ(done, std::vector{1});
    EXPECT_TRUE(tone.isPlaying()) << "the second tone plays on to its own end";
    clock.advance(0.5);
    EXPECT_EQ(done, (std::vector{1, 2}));
    EXPECT_FALSE(tone.isPlaying());
    EXPECT_EQ(*live, 0);

    // Stopped early, a tone still reports its end on time; one that cannot start reports nothing.
    ASSERT_TRUE(tone.play("card", 1, true, true, [&done] { done.push_back(3); }));
    tone.stop();
    clock.advance(1.4);
    EXPECT_EQ(done.back(), 3);
    TestTone silent(std::make_shared<ZVFakeAudioDevices>(AudioDevices{}, std::nullopt, std::nullopt), clock,
                    [](os::AudioStream::Settings, os::AudioStream::Processor) { return std::shared_ptr<void>(); });
    EXPECT_FALSE(silent.play(std::nullopt, 1, true, true, [&done] { done.push_back(4); }));
    clock.advance(2);
    EXPECT_EQ(done.back(), 3);
}

TEST(TestTone, AnOutputThatTheSystemDoesNotKnowGivesWayToTheDefaultOne) {
    test::ManualClock clock;
    const auto devices = std::make_shared<ZVFakeAudioDevices>(
        AudioDevices{ZVAudioDevice::withChannels("card", "Card", 0, 4, 48000)}, std::nullopt, "card");
    std::vector<std::string> played;
    TestTone tone(devices, clock, [&played](os::AudioStream::Settings settings, os::AudioStream::Processor) {
        for (const auto& output : settings.outputs) played.push_back(output.uid);
        return std::make_shared<int>(0);
    });
    bool ended = false;
    ASSERT_TRUE(tone.play("unplugged", 3, true, true, [&ended] { ended = true; }));
    EXPECT_EQ(played, (std::vector<std::string>{"card", "card"}));
    clock.advance(1.4);
    EXPECT_TRUE(ended);
}

TEST(TestTone, SoundsOnlyOnTheChannelsOfItsPair) {
    const test::PrivatePipeWire daemon({{.uid = "four", .kind = test::NullDevice::Kind::looped, .channels = 4}});
    const auto devices = std::make_shared<ZVCoreAudioDevices>();
    std::array<std::atomic<float>, 4> peaks{};
    const auto listener =
        os::AudioStream::start({.name = "listener", .inputs = {{"four", 0}, {"four", 1}, {"four", 2}, {"four", 3}}},
                               [&peaks](const os::AudioCycle& cycle) {
                                   for (std::size_t channel = 0; channel < 4; ++channel) {
                                       const float* samples = cycle.inputs[channel];
                                       if (!samples) continue;
                                       for (std::uint32_t i = 0; i < cycle.frames; ++i) {
                                           if (std::abs(samples[i]) > peaks[channel])
                                               peaks[channel] = std::abs(samples[i]);
                                       }
                                   }
                               });
    ASSERT_TRUE(listener);
    TestTone tone(devices);
    bool ended = false;
    ASSERT_TRUE(tone.play("four", 3, true, false, [&ended] { ended = true; }));
    EXPECT_TRUE(test::waitUntil([&] { return peaks[2] > 0.09F; }));
    EXPECT_TRUE(test::spinUntil([&] { return ended; }));
    EXPECT_NEAR(peaks[2], 0.1, 0.005);
    EXPECT_EQ(peaks[0], 0);
    EXPECT_EQ(peaks[1], 0);
    EXPECT_EQ(peaks[3], 0) << "the right side of the pair stays silent";
}

} // namespace
} // namespace zv
