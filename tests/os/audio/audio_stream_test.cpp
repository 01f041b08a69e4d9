#include "os/audio/audio_stream.h"

#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace zv::os {
namespace {

TEST(AudioStream, RunsAtTheForcedFormatAndTellsWhatReallyRuns) {
    const test::PrivatePipeWire daemon({{.uid = "card"}});
    const struct {
        std::uint32_t rate, frames, realRate, realFrames;
    } cases[] = {{44100, 512, 44100, 512}, {96000, 300, 96000, 256}, {0, 0, 48000, 1024}};
    for (const auto& wish : cases) {
        const auto stream = AudioStream::start(
            {.outputs = {{"card", 0}}, .sampleRate = wish.rate, .bufferFrames = wish.frames}, [](const AudioCycle&) {});
        ASSERT_TRUE(stream) << errno;
        EXPECT_EQ(stream->format().sampleRate, wish.realRate);
        EXPECT_EQ(stream->format().bufferFrames, wish.realFrames);
    }
    EXPECT_FALSE(AudioStream::start({.inputs = {{"card", 2}}}, [](const AudioCycle&) {}));
    EXPECT_EQ(errno, ENODEV);
}

TEST(AudioStream, LinksAReturningDeviceAgainAndOutlivesTheDaemon) {
    test::PrivatePipeWire daemon({{.uid = "card"}});
    std::atomic<float> played{0.25F};
    std::atomic<float> heard{0};
    const auto stream =
        AudioStream::start({.inputs = {{"card", 1}}, .outputs = {{"card", 1}}}, [&](const AudioCycle& cycle) {
            if (cycle.outputs[0]) cycle.outputs[0][0] = played;
            if (cycle.inputs[0]) heard = cycle.inputs[0][0];
        });
    ASSERT_TRUE(stream);
    EXPECT_TRUE(test::waitUntil([&] { return heard == 0.25F; }));

    daemon.unplug("card");
    played = 0.5F;
    daemon.plug({.uid = "card"});
    EXPECT_TRUE(test::waitUntil([&] { return heard == 0.5F; }));
    daemon.kill();
}

} // namespace
} // namespace zv::os
