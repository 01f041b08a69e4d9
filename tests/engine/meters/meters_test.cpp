#include "engine/meters/meter_hub.h"
#include "engine/meters/meter_messages.h"
#include "engine/meters/meter_snapshot.h"
#include "os/files.h"
#include "support/basics/temp_folder.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zv
