// The stand-in studio's transport in a long session: what it looks at now and then must not hold up the producer's
// own thread, which streams the backing track.

#include "standins/producer/frames.h"
#include "standins/studio/studio_transport.h"
#include "support/basics/wait.h"
#include "support/link/relayed_pair.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace zv::test {
namespace {

/// 2^26 frames: the take of a session of 23 minutes at 48 kHz, which the producer keeps whole, 512 MiB of it.
constexpr std::uint64_t kLongSessionFrames = std::uint64_t{1} << 26;
constexpr std::uint32_t kBlockFrames = 256;

/// Speaks frames alone on a thread of its own. Once welcomed it sends one block of take `kLongSessionFrames` after
/// the session's start, which gives the producer a long session's take at once.
class LateBlockPerformer {
public:
    explicit LateBlockPerformer(const standin::Relay& relay)
        : end_(relayedEnd(addressOf(relay), ZV_XT_TCP, SealRole::performer),
               {.onFrame =
                    [this](const zv_frame& frame) {
                        if (frame.type == FrameType::welcome) welcomed_ = true;
                    }}),
          thread_([this](const std::stop_token& stop) { run(stop); }) {}

private:
    void run(const std::stop_token& stop) {
        bool greeted = false;
        std::array<std::uint8_t, kMaxAudioFrameBytes> frame{};
        while (!stop.stop_requested()) {
            end_.pump(1);
            if (!end_.isLinked()) continue;
            if (!std::exchange(greeted, true)) {
                const zv_hello hello{.rate = 48000, .cardName = "frames", .build = "test"};
                end_.send(kClassControl, ByteView(frame).first(zv_enc_hello(frame, 0, hello)));
            }
            if (welcomed_ && !sent_) {
                const std::array<float, 2 * kBlockFrames> silence{};
                const zv_audio_msg block{.index =
                                             standin::ProducerOptions().firstIndex + kLongSessionFrames - kBlockFrames,
                                         .frames = kBlockFrames,
                                         .pcm = asBytes(std::span(silence))};
                end_.send(kClassControl, ByteView(frame).first(zv_enc_audio(frame, FrameType::take, 0, block)));
                sent_ = true;
            }
        }
    }

    standin::LinkEnd end_;
    bool welcomed_ = false; ///< Set by the pump, on its own thread like the rest.
    bool sent_ = false;
    std::jthread thread_;
};

TEST(StudioTransport, LooksAtALongSessionsTakeWithoutHoldingUpTheBackingTrack) {
    const standin::Relay relay(relayOptions());
    // A J of 50 ms, shorter than any machine takes to copy this take: a producer held up for one copy falls behind
    // the clock and leaves out what it could not send in time.
    standin::Producer producer({.link = relayedEnd(addressOf(relay), ZV_XT_TCP), .jitterSeconds = 0.05});
    const LateBlockPerformer performer(relay);
    ASSERT_TRUE(waitUntil([&] { return producer.takeProgress().frames >= kLongSessionFrames; }));
    // Making room for the block held the producer up by itself.
    const std::uint64_t leftOutBefore = producer.backingTrackLeftOut();

    // Twice a second in the rehearsal; here five times as often, through a take that records and one that waits.
    standin::StudioTransport transport(producer);
    transport.record();
    constexpr int kTicks = 10;
    constexpr auto kTickPeriod = std::chrono::milliseconds(100);
    for (int tick = 0; tick < kTicks; ++tick) {
        if (tick == kTicks / 2) transport.stop();
        transport.tick();
        std::this_thread::sleep_for(kTickPeriod);
    }
    EXPECT_EQ(producer.backingTrackLeftOut(), leftOutBefore);
    EXPECT_EQ(transport.takes().size(), 1U);
}

} // namespace
} // namespace zv::test
