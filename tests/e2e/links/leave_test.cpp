#include "e2e/links/relayed_session.h"

namespace zv::test {
namespace {

// Over a link slower than the take, the take's frames wait at the performer for room on it; a leave then comes while
// some of the take is still queued there. The BYE ends the session at the producer, so those frames must leave
// before it, or the producer's take lacks them until a resend that a leave never gets.
TEST(Leave, OverASlowLinkSendsTheTakeQueuedBeforeTheGoodbye) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_TCP);
    session.producer.set(&standin::ProducerSwitches::rolling, true);
    session.startEngine();
    ASSERT_TRUE(session.waitForMoreTake(0.5));
    const std::uint64_t left = session.producer.performer().session;

    session.path.set({.kbps = 1000});
    session.letCardRun(1.5);
    // The link is fast again, but what queued behind it is still there when the performer leaves.
    session.path.set({});
    ASSERT_EQ(zv_pc_detach(session.engine()), 0);
    ASSERT_TRUE(waitUntil([&] { return session.producer.performer().byes == 1; }));
    session.stopEngine();

    const standin::TakeAssembly take = session.producer.take(left);
    const zv_range recorded = session.recordedTags(left);
    EXPECT_EQ(take.t0, recorded.from);
    EXPECT_EQ(take.end(), recorded.to) << "the producer lacks " << recorded.to - take.end() << " frames";
    EXPECT_TRUE(take.isWhole());
}

// A leave over a link that stays slower than the take: what queued behind it cannot all leave within the goodbye's
// time, and the goodbye, written when that time is up, must still go while the connection closes.
TEST(Leave, OverALinkThatStaysSlowStillSaysGoodbye) {
    if (!inRelayNamespaces()) return;
    for (const int kind : {ZV_XT_TCP, ZV_XT_TCP_PLAIN, ZV_XT_QUIC}) {
        RelayedSession session(kind);
        session.producer.set(&standin::ProducerSwitches::rolling, true);
        session.startEngine();
        ASSERT_TRUE(session.waitForMoreTake(0.5)) << kind;

        session.path.set({.kbps = 1000});
        session.letCardRun(1.5);
        ASSERT_EQ(zv_pc_detach(session.engine()), 0) << kind;
        EXPECT_TRUE(waitUntil([&] { return session.producer.performer().byes == 1; })) << kind;
        session.stopEngine();
    }
}

} // namespace
} // namespace zv::test
