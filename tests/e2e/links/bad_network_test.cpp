#include "e2e/links/relayed_session.h"
#include "engine/link/connect.h"
#include "support/basics/wait.h"

#include <algorithm>

namespace zv::test {
namespace {

struct BadNetwork : testing::TestWithParam<zv_xt_kind> {};

TEST_P(BadNetwork, LosesNothingOfTheTake) {
    if (!inRelayNamespaces()) return;
    // The take's deadline is shorter than the blackout, so some of it has to come from the blackbox.
    RelayedSession session(GetParam(), {.jitterSeconds = 0.5, .delaySeconds = 1.5, .opus = true});
    session.producer.set(&standin::ProducerSwitches::rolling, true);
    session.config.sim_voice = 0.25; // The card hears something even while the backing track is out.
    session.path.set({.delayMs = 80});
    session.startEngine();
    ASSERT_TRUE(session.waitForMoreTake(0.5));

    const standin::Impairer::Conditions lossy{.loss = 0.05, .delayMs = 80, .reorder = 0.01, .kbps = 20000};
    session.path.set(lossy);
    session.letCardRun(2);
    // The take's frames expire at a deadline only while the shortest round trip of the last second that measured
    // one leaves them time to arrive. TCP at this loss falls behind the take, and a round trip measured through the
    // queue that builds there turns the deadline off: the blackout's frames would all be sent late, whole, and none
    // would come from the blackbox. So the path is clean until the engine has measured a round trip short enough for
    // the blackout to outlast the deadline that it leaves.
    session.path.set({.delayMs = 80});
    ASSERT_TRUE(waitUntil([&] {
        const double roundTripMs = session.snapshot().link_rtt;
        return roundTripMs > 0 && roundTripMs < 500;
    })) << session.snapshot().link_rtt
        << " ms";
    session.path.set({.blackout = true});
    session.letCardRun(3);
    session.path.set(lossy);
    session.letCardRun(2);

    session.producer.set(&standin::ProducerSwitches::rolling, false);
    // Whether TCP outruns a live take at this loss depends on the host's congestion control.
    if (GetParam() != ZV_XT_QUIC) session.path.set({.delayMs = 80});
    EXPECT_TRUE(session.takeEndsAsCaptured(7));
    EXPECT_GT(session.producer.take().resentFrames, 0U);
    EXPECT_EQ(session.producer.performer().sessionsOpened, 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, BadNetwork, testing::Values(ZV_XT_TCP_PLAIN, ZV_XT_TCP, ZV_XT_QUIC, ZV_XT_UDP),
                         [](const auto& info) {
                             std::string name = zv_xt_name(info.param);
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

} // namespace
} // namespace zv::test
