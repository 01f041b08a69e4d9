// The stand-in studio's transport in a long session: what it looks at now and then must not hold up the producer's
// own thread, which streams the backing track.

#include "e2e/studio/late_block_performer.h"
#include "standins/studio/studio_transport.h"
#include "support/basics/wait.h"
#include "support/link/relayed_pair.h"

#include <gtest/gtest.h>

#include <thread>

namespace zv::test {
namespace {

/// 2^26 frames: the take of a session of 23 minutes at 48 kHz, 512 MiB to copy whole.
constexpr std::uint64_t kLongSessionFrames = std::uint64_t{1} << 26;

TEST(StudioTransport, LooksAtALongSessionsTakeWithoutHoldingUpTheBackingTrack) {
    const standin::Relay relay(relayOptions());
    // A J of 50 ms, shorter than any machine takes to copy this take: a producer held up for one copy falls behind
    // the clock and leaves out what it could not send in time.
    standin::Producer producer({.link = relayedEnd(addressOf(relay), ZV_XT_TCP), .jitterSeconds = 0.05});
    LateBlockPerformer performer(relay);
    performer.reach(kLongSessionFrames);
    ASSERT_TRUE(waitUntil([&] { return producer.takeProgress().frames >= kLongSessionFrames; }));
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
