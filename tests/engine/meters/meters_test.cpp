#include "engine/meters/meter_hub.h"
#include "engine/meters/meter_messages.h"
#include "engine/meters/meter_snapshot.h"
#include "os/files.h"
#include "support/basics/temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace zv {
namespace {

class Meters : public testing::Test {
protected:
    /// Plays a constant level into the left take channel and the voice.
    void play(float level, int milliseconds) {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 5) {
            hub->inputGroup().add(input_meter::takeLeft, level, level * level * 240);
            hub->outputGroup().add(output_meter::voice, level, level * level * 240);
            hub->inputGroup().endBlock(240);
            hub->outputGroup().endBlock(240);
        }
        now += ticksFromMs(milliseconds);
        hub->tick(now, true);
    }

    zv_meter_snap snapshot(double secondsLater = 0) {
        zv_meter_snap result;
        EXPECT_EQ(
            zv_meter_snapshot_at(&hub->block(), ticksToMicroseconds(now + ticksFromSeconds(secondsLater)), result), 0);
        return result;
    }

    test::TempFolder folder;
    std::unique_ptr<EngineMeterHub> hub = EngineMeterHub::create(48000, folder / "shared/meters");
    Ticks now = ticksFromSeconds(100);
};

TEST_F(Meters, PeakRmsHoldAndClipEachHaveTheirWindow) {
    play(1.0F, 5);
    play(0.1F, 1000);
    MeterLevels levels = snapshot().points[meter_point::take].levels;
    EXPECT_NEAR(levels.peakDb[0], -20, 0.01);
    EXPECT_NEAR(levels.rmsDb[0], -20, 0.01);
    EXPECT_EQ(levels.heldDb[0], 0);
    EXPECT_EQ(levels.peakDb[1], -120);

    play(0.1F, 600);
    EXPECT_NEAR(snapshot().points[meter_point::take].levels.heldDb[0], -20, 0.01);
    EXPECT_EQ(snapshot().inputState, zv_input_state::hot);
    play(0.1F, 600);
    EXPECT_EQ(snapshot().inputState, zv_input_state::good);

    EXPECT_NEAR(snapshot(1.5).points[meter_point::take].levels.peakDb[0], -44, 0.01);
    EXPECT_EQ(snapshot(1.5).inputState, zv_input_state::noData);
}

// The card stops, as when the only one is pulled out: no block arrives, but the network thread goes on ticking the
// hub. Its readings age and fall as silence does, and the input has no data, rather than a level that stays put and
// tells the performer that sound still comes.
TEST_F(Meters, AStoppedCardsLevelsFallToSilenceWhileTheHubGoesOnTicking) {
    play(0.5F, 1000);
    const float playedDb = 20 * std::log10(0.5F);
    const struct {
        double seconds;
        bool stale;
        float levelDb;
        zv_input_state input;
    } cases[] = {{0.25, false, playedDb, zv_input_state::good},
                 {1.5, true, playedDb - 24, zv_input_state::noData},
                 {3, true, playedDb - 60, zv_input_state::noData},
                 {6, true, -120, zv_input_state::noData}};
    const Ticks stopped = now;
    for (const auto& c : cases) {
        while (now < stopped + ticksFromSeconds(c.seconds)) hub->tick(now += ticksFromMs(5));
        const zv_meter_snap readings = snapshot();
        for (const std::size_t point : {meter_point::take, meter_point::voice}) {
            SCOPED_TRACE(testing::Message() << c.seconds << " s after the card stopped, point " << point);
            EXPECT_EQ(readings.points[point].stale, c.stale);
            EXPECT_NEAR(readings.points[point].levels.peakDb[0], c.levelDb, 0.05);
            EXPECT_NEAR(readings.points[point].levels.heldDb[0], c.levelDb, 0.05);
        }
        EXPECT_EQ(readings.inputState, c.input) << c.seconds;
    }
}

TEST_F(Meters, AnotherProcessFindsTheReadingsInTheFile) {
    hub->setGainReduction(3);
    play(1.0F, 5);
    const std::string file = *os::readFile(folder / "shared/meters");
    ASSERT_EQ(file.size(), 4096U);
    EXPECT_TRUE(file.starts_with(std::string("ZVMR\1\0\0\0\x28\2\0\0\x0a", 13)));
    EXPECT_EQ(ByteReader(asBytes(file).subspan(72 + 3 * 40 + 28)).f32(), 3);
    EXPECT_FALSE(EngineMeterHub::create(48000, "/dev/null/meters"));
}

TEST_F(Meters, AWriterThatNeverFinishesGivesNoSnapshot) {
    zv_meter_block block;
    publishMeters(block, {});
    ++block.words[4];
    zv_meter_snap result;
    EXPECT_EQ(zv_meter_snapshot(&block, result), -1);
}

TEST_F(Meters, TheProducerSeesNoTakeLevelWhileMuted) {
    hub->setMuted(true);
    hub->setGainReduction(15);
    play(1.0F, 5);
    MeterMessages messages;
    const auto list = messages.meters(hub->readings(), now).value().list;
    EXPECT_EQ(list[1], 0x101F0101);
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(list[3], 0x00F0F0F0'00000000);
    EXPECT_EQ(list[4], std::int64_t{120} << 40);
    EXPECT_FALSE(messages.meters(hub->readings(), now + ticksFromMs(39)));
}

TEST_F(Meters, EachSpectrumGoesToASubscriberOnce) {
    MeterMessages messages;
    hub->setSpectrum(std::vector<std::uint8_t>(56, 7), now);
    EXPECT_FALSE(messages.spectrum(hub->readings(), now));
    messages.subscribeToSpectrum(true);
    EXPECT_EQ(messages.spectrum(hub->readings(), now).value().list[7], 0x0707070707070707);
    EXPECT_FALSE(messages.spectrum(hub->readings(), now + ticksFromMs(100)));
}

std::uint64_t digestOf(std::uint64_t value, std::uint64_t digest) {
    return (digest ^ value) * 1099511628211U;
}

/// The peaks and squares that a card block of a scripted performance gives a member.
struct Played {
    float peak = 0;
    float squares = 0;
};

Played scripted(int step, std::size_t member, std::uint32_t frames, std::mt19937& random) {
    std::uniform_real_distribution<float> share(0, 1);
    const int phase = step % 1500;
    float peak = 0;
    if (phase < 400) {
        peak = 0.5F * share(random); // sound
    } else if (phase < 600) {
        peak = 0; // silence
    } else if (phase < 800) {
        peak = member == 2 ? share(random) : 0; // one member alone
    } else if (phase < 900) {
        peak = member == 0 ? 1.0F : 0.99F; // at and about the clip level
    } else if (phase < 1000) {
        peak = 1e-4F * share(random); // below the meters' floor in RMS
    } else {
        peak = 1 - static_cast<float>(phase - 1000) / 500; // falling
    }
    Played played{peak, peak * peak * static_cast<float>(frames) * (0.2F + 0.3F * share(random))};
    if (step % 331 == 0 && member == 1) played.squares = std::nanf("");
    if (step % 577 == 0 && member == 3) played.squares = std::numeric_limits<float>::infinity();
    if (step % 97 == 0 && member == 4) played.squares = std::numeric_limits<float>::denorm_min();
    return played;
}

TEST_F(Meters, PublishAndSendWhatTheyAlwaysDidThroughAScriptedPerformance) {
    constexpr std::array<std::uint32_t, 7> kBlockFrames = {256, 128, 64, 512, 240, 1024, 37};
    constexpr std::size_t kPidWord = 5;
    std::mt19937 random(29);
    MeterMessages messages;
    std::uint64_t digest = 14695981039346656037U;
    int sent = 0;
    for (int step = 0; step < 9000; ++step) {
        const std::uint32_t frames = kBlockFrames[(step / 50) % kBlockFrames.size()];
        for (std::size_t member = 0; member < 5; ++member) {
            const Played played = scripted(step, member, frames, random);
            if (member < 4) hub->inputGroup().add(member, played.peak, played.squares);
            hub->outputGroup().add(member, played.peak * 0.7F, played.squares * 0.49F);
        }
        hub->inputGroup().endBlock(frames);
        hub->outputGroup().endBlock(frames);
        now += ticksFromSeconds(frames / 48000.0);
        if (step % 40 == 0) hub->setGainReduction(static_cast<float>(step % 400) / 40);
        hub->setMuted(step % 1000 >= 700 && step % 1000 < 800);
        // The network thread's rounds, now and then not after every block, and a stall long enough for the
        // groups' rings to overflow.
        if (step % 3 == 1 || (step >= 4000 && step < 5600)) continue;
        hub->tick(now, step % 211 == 0);
        for (std::size_t word = 0; word < hub->block().words.size(); ++word) {
            if (word != kPidWord) digest = digestOf(hub->block().words[word].load(), digest);
        }
        if (const auto message = messages.meters(hub->readings(), now)) {
            ++sent;
            for (const auto value : message->list) digest = digestOf(static_cast<std::uint64_t>(value), digest);
        }
    }
    EXPECT_GT(hub->readings().droppedEntries, 0);
    EXPECT_EQ(sent, 933);
    EXPECT_EQ(digest, 16295093955960740729U); // taken with the hub that walked its history
}

} // namespace
} // namespace zv
