#include "engine/device/audio_card.h"

#include "engine/device/aggregate.h"
#include "engine/device/audio_device.h"
#include "engine/device/microphone_access.h"
#include "support/basics/vector_halves.h"
#include "support/log/captured_log.h"
#include "support/system/private_pipewire.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cstdio>
#include <memory>
#include <utility>

namespace zv::test {
namespace {

using Kind = NullDevice::Kind;
using testing::HasSubstr;

/// Plays a signal in which every frame can be recognised, and looks for it in the input at the same time stamps.
struct LoopProbe {
    static float sampleAt(double time, std::size_t side) {
        const auto frame = static_cast<std::uint64_t>(time);
        if (frame % 100 == 0) return -0.0F;
        return static_cast<float>((frame * 2654435761 + side * 77777) % (1 << 24)) / (1 << 23) - 1;
    }

    IoCallback callback() {
        return [this](const IoBlock& block) {
            bool isExact = true;
            bool isSilent = true;
            for (std::size_t at = 0; at < block.output.size(); ++at) {
                const std::size_t frame = at / 2; // two samples a frame, left then right
                block.output[at] = sampleAt(block.outputTime + frame, at % 2);
                isExact &= std::bit_cast<int>(block.input[at]) ==
                           std::bit_cast<int>(sampleAt(block.inputTime + frame, at % 2));
                isSilent &= block.input[at] == 0;
            }
            exactBlocks = isExact ? exactBlocks + 1 : 0;
            silentBlocks = isSilent ? silentBlocks + 1 : 0;
        };
    }

    /// In a row; a busy machine drops a cycle now and then.
    bool becomesExact() {
        return waitUntil([this] { return exactBlocks >= 20; });
    }

    std::atomic<int> exactBlocks{0};
    std::atomic<int> silentBlocks{0};
};

TEST(AudioCard, ALoopedTakeIsBitExactAndInPlaceAtEveryFormat) {
    const PrivatePipeWire daemon({{.uid = "desk", .name = "Desk", .channels = 4}});
    for (const auto& [rate, frames] : {std::pair(48000U, 256U), {44100, 512}, {96000, 1024}}) {
        LoopProbe probe;
        zv_audio card;
        ASSERT_EQ(zv_audio_open(card, "Desk", {4, 2}, {4, 2}, nullptr), 0);
        EXPECT_EQ(zv_audio_sr(card.device), 48000) << "an earlier card's choice has ended with it";
        ASSERT_EQ(zv_audio_set_sr(card.device, rate), 0);
        ASSERT_EQ(zv_audio_set_buf(card.device, frames), 0);
        ASSERT_EQ(zv_audio_start(card, probe.callback()), 0);
        EXPECT_EQ(card.runningRate, rate);
        EXPECT_EQ(card.runningBufferFrames, frames);
        EXPECT_TRUE(probe.becomesExact()) << rate;
    }
}

TEST(AudioCard, TwoDevicesRecordBitExactAndSurviveLosingEitherOrTheDaemon) {
    const NullDevice microphone{.uid = "mic", .kind = Kind::input};
    PrivatePipeWire daemon({{.uid = "ears"}, microphone});
    const auto layCable = [&] {
        daemon.connect("ears:capture_AUX0", "mic:input_AUX0");
        daemon.connect("ears:capture_AUX1", "mic:input_AUX1");
    };
    layCable();
    const CapturedLog log;
    zv_agg aggregate;
    ASSERT_EQ(zv_agg_open(aggregate, zv_agg_hal_ca(), "ears", "mic", {1, 2}, {1, 2}, log.get()), kAggOk);
    EXPECT_EQ(aggregate.in_ch, (ChannelPair{3, 4}));
    EXPECT_EQ(log.count("ВНИМАНИЕ"), 0);

    LoopProbe probe;
    zv_audio card;
    ASSERT_EQ(zv_audio_open(card, aggregate.uid, aggregate.out_ch, aggregate.in_ch, log.get()), 0);
    EXPECT_THAT(zv_agg_ca_subs(card.device), testing::ElementsAre(zv_audio_find("ears")->id, zv_audio_find("mic")->id));
    EXPECT_EQ(zv_audio_apply_buf(card.device, 512, log.get()), 512U);
    ASSERT_EQ(zv_audio_start(card, probe.callback()), 0);
    EXPECT_TRUE(probe.becomesExact());

    daemon.unplug("mic");
    EXPECT_EQ(zv_agg_missing(aggregate), kAggInputMissing);
    EXPECT_TRUE(waitUntil([&] { return probe.silentBlocks > 5; })) << "the headphones go on";
    daemon.plug(microphone);
    layCable();
    EXPECT_EQ(zv_agg_missing(aggregate), 0);
    EXPECT_TRUE(waitUntil([&] { return probe.silentBlocks == 0; }));

    daemon.kill();
    EXPECT_EQ(zv_agg_missing(aggregate), kAggOutputMissing | kAggInputMissing);
    zv_audio_stop(card);
    zv_agg_close(aggregate);
    EXPECT_EQ(log.count(": удалён"), 1);
}

TEST(AudioCard, RefusesWhatTheDeviceLacksAndReportsTheBufferThatRuns) {
    const PrivatePipeWire daemon({{.uid = "fixed", .properties = "audio.rate=44100"}});
    const CapturedLog log;
    zv_audio card;
    EXPECT_EQ(zv_audio_open(card, "absent", {1, 2}, {}, log.get()), -1);
    EXPECT_EQ(zv_audio_open(card, "fixed", {1, 2}, {3, 0}, log.get()), -1);
    EXPECT_EQ(zv_audio_start(card, nullptr), -1);
    EXPECT_THAT(log.text(), HasSubstr("устройство «absent» не найдено"));
    EXPECT_THAT(log.text(), HasSubstr("у «fixed» нет входного канала 3"));

    ASSERT_EQ(zv_audio_open(card, "fixed", {1, 2}, {1, 0}, log.get()), 0);
    EXPECT_EQ(zv_audio_rate_ok(card.device, 44100.4), 1);
    EXPECT_EQ(zv_audio_set_sr(card.device, 48000), -1);
    EXPECT_EQ(zv_audio_sr(card.device), 44100);
    EXPECT_EQ(zv_audio_apply_buf(card.device, 300, log.get()), 256U);
    EXPECT_EQ(zv_audio_apply_buf(card.device, 4096, log.get()), 2048U);
    EXPECT_THAT(log.text(), HasSubstr("просили 300, 256 кадров (пределы устройства 32…2048, было 1024) — НЕ ВСТАЛ"));
    EXPECT_THAT(log.text(), HasSubstr("просили 4096, вне пределов → 2048 кадров"));
    EXPECT_EQ(zv_mic_status(), kMicGranted);
}

// A device names itself: a line end or a terminal's escape in its name stays on its own line of the list.
TEST(AudioCard, TheListOfDevicesEscapesTheControlCharactersOfTheirNames) {
    // The daemon reads its properties as JSON, which writes a control character as an escape.
    const PrivatePipeWire daemon({{.uid = "odd", .name = R"(Odd\u001b[2J\tcard\u007f \u0085«ok»\nFORGED)"}});
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> copy(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(copy);
    zv_audio_list("Odd", copy.get());
    std::rewind(copy.get());
    std::array<char, 512> line{};
    ASSERT_TRUE(std::fgets(line.data(), line.size(), copy.get()));
    EXPECT_THAT(line.data(), testing::StartsWith(R"(«Odd\x1b[2J\tcard\x7f \u0085«ok»\nFORGED»  UID=odd  )"));
    EXPECT_FALSE(std::fgets(line.data(), line.size(), copy.get())) << line.data();
}

TEST(AudioCard, CutsALongCycleIntoChunksAndWithholdsOneAtAForeignRate) {
    const PrivatePipeWire daemon({{.uid = "desk"}});
    zv_audio card;
    ASSERT_EQ(zv_audio_open(card, "desk", {0, 2}, {1, 0}, nullptr), 0);
    card.runningRate = 48000;
    card.outputLeadBuffers = 1;
    std::vector<IoBlock> blocks;
    card.callback = [&](const IoBlock& block) {
        blocks.push_back(block);
        std::ranges::copy(block.input, block.output.begin());
    };

    std::vector<float> captured(20000);
    for (std::size_t i = 0; i < captured.size(); ++i) captured[i] = static_cast<float>(i);
    std::vector<float> played(captured.size());
    const std::array inputs{std::as_const(captured).data()};
    const std::array outputs{played.data()};
    os::AudioCycle cycle{
        .frames = 20000, .sampleRate = 48000, .hostNanoseconds = 1, .inputs = inputs, .outputs = outputs};
    zv_audio_cycle(card, cycle);
    EXPECT_TRUE(played == captured) << "the one input feeds the right side too";
    ASSERT_EQ(blocks.size(), 3U);
    EXPECT_EQ(blocks[2].frames, 3616U);
    EXPECT_EQ(blocks[2].inputTime - blocks[0].inputTime, 16384);
    EXPECT_EQ(blocks[2].outputTime - blocks[2].inputTime, 40000);
    EXPECT_NEAR(ticksToSeconds(blocks[2].hostTime), (20000 + 16384) / 48000.0, 1e-6);
    EXPECT_EQ(card.counters.extraChunks, 2U);

    cycle.sampleRate = 44100;
    zv_audio_cycle(card, cycle);
    EXPECT_EQ(blocks.size(), 3U);
    EXPECT_EQ(card.counters.cycles, 1U);
}

#if defined(__x86_64__)
/// The audio server's thread comes with whatever vector state its starter left: each block is still mixed with the
/// upper vector halves clear.
TEST(AudioCard, RunsEachBlockWithNoUpperVectorHalfLeftSet) {
    if (!test::haveWideVectors()) GTEST_SKIP() << "this processor has no wide vector registers";
    const PrivatePipeWire daemon({{.uid = "desk"}});
    zv_audio card;
    ASSERT_EQ(zv_audio_open(card, "desk", {0, 2}, {1, 0}, nullptr), 0);
    card.runningRate = 48000;
    std::vector<bool> seen;
    seen.reserve(3);
    card.callback = [&](const IoBlock&) { seen.push_back(test::upperHalfSet()); };

    std::vector<float> captured(256);
    std::vector<float> played(captured.size());
    const std::array inputs{std::as_const(captured).data()};
    const std::array outputs{played.data()};
    const os::AudioCycle cycle{
        .frames = 256, .sampleRate = 48000, .hostNanoseconds = 1, .inputs = inputs, .outputs = outputs};
    for (int round = 0; round < 3; ++round) {
        test::setAnUpperHalf();
        ASSERT_TRUE(test::upperHalfSet());
        zv_audio_cycle(card, cycle);
    }
    EXPECT_EQ(seen, std::vector<bool>(3, false));
}
#endif

TEST(MicrophoneAccess, AnAnswerCountsWhenTheStatusStaysUndecided) {
    const struct {
        int before, afterAsking;
        std::optional<bool> answer;
        int expected;
        bool fromAnswer;
    } cases[] = {
        {kMicDenied, kMicGranted, true, kMicDenied, false},
        {kMicUndecided, kMicGranted, false, kMicGranted, false},
        {kMicUndecided, kMicUndecided, true, kMicGranted, true},
        {kMicUndecided, kMicUndecided, false, kMicDenied, true},
        {kMicUndecided, kMicUndecided, std::nullopt, kMicUndecided, false},
    };
    for (const auto& c : cases) {
        int status = c.before;
        const auto ask = [&](const MicAnswer& reply) {
            status = c.afterAsking;
            if (c.answer) reply(*c.answer);
            return 0;
        };
        bool answered = !c.fromAnswer;
        EXPECT_EQ(zv_mic_request_x([&] { return status; }, ask, answered, 0.01, 0.01), c.expected);
        EXPECT_EQ(answered, c.fromAnswer);
    }
}

} // namespace
} // namespace zv::test
