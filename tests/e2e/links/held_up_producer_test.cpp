// A producer whose own thread stops for longer than the backing track's jitter budget, as the stand-in studio's did
// when it copied a long take under its lock: it streams nothing, answers no PING and reads nothing meanwhile.

#include "e2e/links/relayed_session.h"
#include "engine/link/connect.h"
#include "support/basics/wait.h"

#include <thread>

namespace zv::test {
namespace {

TEST(HeldUpProducer, IsRiddenOutWithTheBackingTrackTheRoundTripAndTheTakeBackInPlace) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(ZV_XT_AUTO);
    session.producer.set(&standin::ProducerSwitches::rolling, true);
    session.startEngine();
    ASSERT_TRUE(session.waitForPath(zv_link_path::udpLive));
    ASSERT_TRUE(session.waitForMoreTake(3));

    constexpr auto kHold = std::chrono::milliseconds(2500);
    for (int hold = 0; hold < 3; ++hold) {
        session.producer.withNotebook([&](zv_nt&) { std::this_thread::sleep_for(kHold); });
        session.letCardRun(2);
    }
    // Each hold outlasted J: the producer left out what had become too old to send.
    EXPECT_GT(session.producer.backingTrackLeftOut(), 0U);
    const auto settled = [&] {
        const zv_pc_snap state = session.snapshot();
        return state.live && state.path == zv_link_path::udpLive && state.margin_ms > 1000 && state.e_rtt > 0 &&
               state.e_rtt < 50 && !state.weak && session.producer.linkStatus().liveOnUdp;
    };
    EXPECT_TRUE(waitUntil(settled));
    const zv_pc_snap state = session.snapshot();
    EXPECT_TRUE(state.path == zv_link_path::udpLive) << static_cast<int>(state.path);
    EXPECT_GT(state.margin_ms, 1000);
    EXPECT_LT(state.e_rtt, 50);
    EXPECT_FALSE(state.weak) << state.weak_bits;
    EXPECT_TRUE(session.producer.linkStatus().liveOnUdp);

    session.producer.set(&standin::ProducerSwitches::rolling, false);
    EXPECT_TRUE(session.takeEndsAsCaptured(12));
    EXPECT_EQ(session.producer.performer().sessionsOpened, 1);
}

} // namespace
} // namespace zv::test
