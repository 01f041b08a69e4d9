#include "e2e/engine/studio.h"
#include "engine/wire/wire_bytes.h"
#include "support/basics/build_paths.h"

#include <cmath>

namespace zv::test {
namespace {

using LiveTake = Studio;

/// For audio that passed a lossy stage: one frame out of place gives about 0.07.
double errorAgainstTestSignal(const standin::TakeAssembly& take) {
    constexpr std::size_t kSettlingSamples = 9600;
    const std::vector<float> expected = standin::render(standin::testSignal, take.t0, take.frames());
    double error = 0;
    double energy = 0;
    for (std::size_t at = kSettlingSamples; at < expected.size(); ++at) {
        error += std::pow(take.samples[at] - expected[at], 2);
        energy += std::pow(expected[at], 2);
    }
    return std::sqrt(error / energy);
}

TEST_F(LiveTake, ArrivesBitForBitAsPlainSamplesAfterTheExactHello) {
    producer.emplace(standin::ProducerOptions{.codecs = 0}, standin::ProducerSwitches{.asksForGaps = false});
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));

    const standin::TakeAssembly take = producer->take();
    EXPECT_TRUE(take.isWhole());
    EXPECT_TRUE(equalsTestSignal(take.samples, take.t0));
    EXPECT_EQ(producer->performer().packedTakeBlocks, 0U);
    EXPECT_EQ(producer->performer().helloPayload,
              wireBytes("01000000 80bb0000 0200 0200 00000000 00010000 0000000000000000"
                        "73696d2d63617264" +
                        std::string(2 * 56, '0') + "5a49446f6475646f2d643036" + std::string(2 * 20, '0') +
                        "1bfa0000 17000000"));
}

TEST_F(LiveTake, ArrivesBitForBitLosslesslyCodedAndSealed) {
    const os::Key key = os::randomKey();
    producer.emplace(standin::ProducerOptions{.link = {.roomKey = key}},
                     standin::ProducerSwitches{.asksForGaps = false});
    config.room_secret = &key;
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));

    const standin::TakeAssembly take = producer->take();
    EXPECT_TRUE(take.isWhole());
    EXPECT_TRUE(equalsTestSignal(take.samples, take.t0));
    EXPECT_EQ(producer->performer().plainTakeBlocks, 0U);
    EXPECT_EQ(snapshot().seal_state, zv_seal_state::sealed);
    EXPECT_EQ(snapshot().seal_code, producer->linkStatus().checkCode);
}

TEST_F(LiveTake, IsInPlaceOverAnOpusBackingTrack) {
    producer.emplace(standin::ProducerOptions{.opus = true});
    startEngine();
    ASSERT_TRUE(waitForMoreTake(kSecond));
    const double error = errorAgainstTestSignal(producer->take());
    EXPECT_GT(error, 0);
    EXPECT_LT(error, 0.03);
}

TEST_F(LiveTake, IsInPlaceAfterARestartThatConvertsToTheProjectsRate) {
    std::atomic<std::uint32_t> cardRate{0};
    config.sim_card_sr = &cardRate;
    config.sim_rates = "48000";
    producer.emplace(standin::ProducerOptions{.rate = 44100});
    startEngine();
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.rate_switching == 44100; }));

    config.set_rate = 44100;
    startEngine();
    EXPECT_TRUE(waitForMoreTake(kSecond));
    EXPECT_LT(errorAgainstTestSignal(producer->take()), 0.001);
    EXPECT_EQ(snapshot().session_rate, 44100U);
    EXPECT_EQ(snapshot().card_rate, 48000U);
    const auto hello = producer->performer().helloPayload;
    EXPECT_EQ(standin::readHello({.payload = hello}).value().caps & 0x1E0, 0xC0U);
    engine.reset();
}

TEST_F(LiveTake, GoesOnThroughBrokenFrames) {
    producer.emplace();
    startEngine();
    ASSERT_TRUE(waitForMoreTake(1));

    for (const int type : {4, 6, 7, 8, 10, 11, 12, 16, 42, 999}) {
        producer->sendFrame(standin::frameOf(static_cast<FrameType>(type), asBytes("bad")));
    }
    ASSERT_TRUE(waitForMoreTake(kSecond / 2));
    EXPECT_EQ(producer->linkStatus().links, 1U) << "these are skipped";

    producer->sendRawBytes(asBytes("GET / HTTP/1.1\r\n"));
    ASSERT_TRUE(waitUntil([&] { return producer->performer().sessionsResumed == 1; }));
    producer->sendFrame(standin::frameOf(FrameType::welcome, asBytes("bad")));
    ASSERT_TRUE(waitUntil([&] { return producer->performer().sessionsResumed == 2; }));
    EXPECT_TRUE(waitForMoreTake(kSecond / 2));
    EXPECT_EQ(producer->performer().sessionsOpened, 1);
}

TEST_F(LiveTake, TravelsBetweenTheTwoProgramsIntoAWavFile) {
    const auto wav = home.path() / "take.wav";
    ChildProcess producerProgram({programPath("zv-producer"), "--port", "0", "--jitter-ms", "1500", "--out", wav});
    ASSERT_TRUE(producerProgram.waitForOutput("\n"));
    const std::string greeting = producerProgram.output();
    const std::string address = greeting.substr(greeting.rfind(' ') + 1, greeting.size() - greeting.rfind(' ') - 2);

    ChildProcess engineProgram(engineCommand(address));
    ASSERT_TRUE(waitUntil([&] { return runCommand({"grep", "-q", "| take [1-9]", logPath}).status == 0; }));
    EXPECT_EQ(engineProgram.terminate(), 0);
    EXPECT_EQ(producerProgram.terminate(), 0);
    EXPECT_TRUE(equalsTestSignal(readAudioFile(wav), standin::ProducerOptions().firstIndex));
}

} // namespace
} // namespace zv::test
