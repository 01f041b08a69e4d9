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

// A block more than 2^28 frames (93 minutes at 48 kHz) into a session was once taken for a fault and left out, and
// with it every later one: a rehearsal past 93 minutes lost its takes at the studio, which never confirmed them.
TEST(ProducersTake, KeepsWhatArrivesHoursIntoASession) {
    constexpr std::uint64_t kFourHours = std::uint64_t{4} * 3600 * 48000;
    const standin::Relay relay(relayOptions());
    standin::Producer producer({.link = relayedEnd(addressOf(relay), ZV_XT_TCP)});
    LateBlockPerformer performer(relay);
    performer.reach(kFourHours);
    ASSERT_TRUE(waitUntil([&] { return producer.takeProgress().frames >= kFourHours; }));

    const standin::Producer::TakeProgress progress = producer.takeProgress();
    const zv_range block{progress.t0 + kFourHours - LateBlockPerformer::kBlockFrames, progress.t0 + kFourHours};
    EXPECT_EQ(producer.received().ranges, std::vector{block});
    EXPECT_EQ(producer.take(progress.session, block).received.ranges, std::vector{block});
}

} // namespace
} // namespace zv::test
