#include "e2e/links/relayed_session.h"
#include "support/basics/wait.h"

#include <algorithm>
#include <chrono>

namespace zv::test {
namespace {

/// What a leave leaves the frames that wait for the link, before its BYE.
constexpr double kGoodbyeSeconds = 0.3;

// Over a link slower than the take, the take's frames wait at the performer for room on it; a leave then comes while
// some of the take is still queued there. The BYE ends the session at the producer, so those frames must leave
// before it, or the producer's take lacks them until a resend that a leave never gets. The goodbye leaves them 0.3 s,
// and how much of the take the link carries in that time is the machine's: a stretch of the slow link and the time
// that the link, fast again, takes to carry what queued say it first. The leave then comes after as much queued as
// the link carries in a third of the goodbye's time, or after the same stretch where it carries that within it.
TEST(Leave, OverASlowLinkSendsTheTakeQueuedBeforeTheGoodbye) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_TCP);
    session.producer.set(&standin::ProducerSwitches::rolling, true);
    session.startEngine();
    ASSERT_TRUE(session.waitForMoreTake(0.5));
    const std::uint64_t left = session.producer.performer().session;

    // The line holds all that the connection may have in flight, so that it drops nothing: what queued is only slow,
    // and no resend after a loss takes the link's time.
    const standin::Impairer::Conditions slow{.kbps = 1000, .queueMs = 2000};
    constexpr double kStretchSeconds = 1.5;
    session.path.set(slow);
    session.letCardRun(kStretchSeconds);
    const double queuedMs = session.snapshot().take_q_ms;
    const auto fastAgain = std::chrono::steady_clock::now();
    session.path.set({});
    ASSERT_TRUE(waitUntil([&] { return session.snapshot().take_q_ms <= queuedMs / 10; }));
    const std::chrono::duration<double> carrying = std::chrono::steady_clock::now() - fastAgain;
    const double wantedMs = queuedMs * std::min(1.0, kGoodbyeSeconds / 3 / carrying.count());

    session.path.set(slow);
    const std::uint64_t stretchEnd =
        session.snapshot().io_cycles +
        static_cast<std::uint64_t>(kStretchSeconds * session.config.sim_sr / session.config.sim_buf);
    ASSERT_TRUE(waitUntil([&] {
        const zv_pc_snap snapshot = session.snapshot();
        return snapshot.take_q_ms >= wantedMs || snapshot.io_cycles >= stretchEnd;
    }));
    // The link is fast again, but what queued behind it is still there when the performer leaves.
    session.path.set({});
    ASSERT_EQ(zv_pc_detach(session.engine()), 0);
    ASSERT_TRUE(waitUntil([&] { return session.producer.performer().byes == 1; }));
    session.stopEngine();

    const standin::TakeAssembly take = session.producer.take(left);
    const zv_range recorded = session.recordedTags(left);
    EXPECT_EQ(take.t0, recorded.from);
    EXPECT_EQ(take.end(), recorded.to) << "the producer lacks " << recorded.to - take.end() << " frames, where "
                                       << queuedMs << " ms of the take queued over the slow link and went in "
                                       << carrying.count() << " s once it was fast, and " << wantedMs
                                       << " ms were let queue before the leave";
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
