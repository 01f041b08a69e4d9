// The stand-in studio's transport in a long session: what it looks at now and then must not hold up the producer's
// own thread, which streams the backing track.

#include "e2e/studio/late_block_performer.h"
#include "e2e/studio/separate_takes.h"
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

// A session of hours holds more takes than one MARK names (128, 85 minutes of the rehearsal's takes). The studio once
// sent only one, without the takes after the 128th, and so told the performer, up to the horizon, that they lay
// outside every take.
TEST(StudioTransport, MarksEveryTakeOfASessionOfHours) {
    const standin::Relay relay(relayOptions());
    standin::Producer producer({.link = relayedEnd(addressOf(relay), ZV_XT_TCP)});
    LateBlockPerformer performer(relay);
    ASSERT_TRUE(waitUntil([&] { return producer.performer().session != 0; }));
    standin::StudioTransport transport(producer);
    constexpr int kTakes = 130;
    ASSERT_TRUE(recordSeparateTakes(producer, transport, kTakes));

    std::vector<zv_range> sent;
    for (const auto& take : transport.takes()) sent.push_back(take.tags);
    std::vector<zv_mark_msg> last;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<zv_mark_msg> marks = performer.marks();
        if (marks.size() < 2) return false;
        last.assign(marks.end() - 2, marks.end());
        // Every part carries the horizon, and part 0 comes last: between the two, the newest is still part 1.
        return last[1].partIndex == 0 && last[1].horizon == sent.back().to;
    }));
    EXPECT_EQ(last[0].partIndex, 1U);
    EXPECT_EQ(last[1].partIndex, 0U);
    std::vector<zv_range> marked;
    for (const zv_mark_msg& part : {last[1], last[0]}) {
        EXPECT_EQ(part.partCount, 2U);
        marked.insert(marked.end(), part.tags.begin(), part.tags.end());
    }
    EXPECT_EQ(marked, sent);
}

} // namespace
} // namespace zv::test
