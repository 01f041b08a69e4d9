// The stand-in producer's own copy of a long session's take: as it grows, the producer's thread, which streams the
// backing track, must not wait for it.

#include "e2e/studio/late_block_performer.h"
#include "standins/producer/producer.h"
#include "support/basics/wait.h"
#include "support/link/relayed_pair.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

// One vector for the whole take grew by doubling, each time copying all that had arrived on the producer's thread:
// 162 ms after 11.7 minutes of a session, 331 ms after 23.3 and 618 ms after 46.6, more than a J of 50 ms each
// time. The take jumps here from 2^25 frames (11.7 minutes) to 2^26, as one doubling of the vector did.
TEST(ProducersTake, GrowsThroughALongSessionWithoutHoldingUpTheBackingTrack) {
    constexpr std::uint64_t kTwelveMinutes = std::uint64_t{1} << 25;
    const standin::Relay relay(relayOptions());
    standin::Producer producer({.link = relayedEnd(addressOf(relay), ZV_XT_TCP), .jitterSeconds = 0.05});
    LateBlockPerformer performer(relay);
    performer.reach(kTwelveMinutes);
    ASSERT_TRUE(waitUntil([&] { return producer.takeProgress().frames >= kTwelveMinutes; }));
    const std::uint64_t leftOutBefore = producer.backingTrackLeftOut();

    performer.reach(2 * kTwelveMinutes);
    ASSERT_TRUE(waitUntil([&] { return producer.takeProgress().frames >= 2 * kTwelveMinutes; }));
    EXPECT_EQ(producer.backingTrackLeftOut(), leftOutBefore);
}

} // namespace
} // namespace zv::test
