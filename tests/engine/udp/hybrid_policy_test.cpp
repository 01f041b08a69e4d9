#include "engine/udp/hybrid_policy.h"

#include "engine/wire/frame.h"
#include "support/link/frames.h"

#include <gtest/gtest.h>

#include <deque>

namespace zv {
namespace {

using test::atMs;

/// Two policies on paths that answer in the next 10 ms turn, or not at all.
struct Simulation {
    struct Side {
        zv_hyb policy;
        std::deque<test::Bytes> inbox;
        unsigned actions = 0;
        unsigned seen = 0; ///< Every action so far.
    };

    explicit Simulation(int rememberedStep = 0) {
        for (Side* side : {&own, &peer}) {
            zv_hyb_init(side->policy, atMs(0));
            zv_hyb_policy(side->policy, rememberedStep);
            side->policy.srtt_ms = 20;
        }
    }

    void turn(Side& side, Side& other) {
        const Ticks now = atMs(ms);
        const auto sendAlive = [&](std::uint32_t echo) {
            test::Bytes frame(zv_hyb::kAliveFrameBytes);
            frame.resize(zv_hyb_alive_enc(side.policy, frame, echo, now));
            if (tcpOut || &side == &peer) other.inbox.push_back(frame);
        };
        if (udp && (side.policy.live_on_udp || (side.actions & kHybridPing) != 0)) zv_hyb_udp_ack(side.policy, now);
        if (tcpIn && !side.inbox.empty()) zv_hyb_tcp_rx(side.policy, now);
        for (; tcpIn && !side.inbox.empty(); side.inbox.pop_front()) {
            const ByteView payload = ByteView(side.inbox.front()).subspan(kFrameHeaderBytes);
            if (const std::uint32_t question = zv_hyb_alive_rx(side.policy, payload, now)) sendAlive(question);
        }
        zv_hyb_tcp_pend(side.policy, tcpOut ? 0 : 1000, now);
        side.seen |= side.actions = zv_hyb_poll(side.policy, now);
        if ((side.actions & kHybridAsk) != 0) sendAlive(0);
    }

    /// Runs until live audio changes its path, and answers after how many seconds; -1 when it never does.
    double secondsToMove(double limitSeconds) {
        const bool wasOnUdp = own.policy.live_on_udp;
        for (const double start = ms; ms < start + 1000 * limitSeconds;) {
            ms += 10;
            turn(own, peer);
            turn(peer, own);
            if (own.policy.live_on_udp != wasOnUdp) return (ms - start) / 1000;
        }
        return -1;
    }

    void settleOnUdp() {
        EXPECT_NEAR(secondsToMove(1), 0, 0.05);
        EXPECT_EQ(secondsToMove(3), -1);
    }

    Side own, peer;
    bool udp = true, tcpIn = true, tcpOut = true;
    double ms = 0;
};

TEST(HybridPolicy, DoublesTheSeriesWithEachRelapseAndThenKeepsTcp) {
    Simulation path;
    path.own.policy.stopped = path.peer.policy.stopped = true;
    path.settleOnUdp();
    for (const double seriesSeconds : {30, 60, 120, 240, -1}) {
        path.udp = false;
        EXPECT_NEAR(path.secondsToMove(5), 0.5, 0.2);
        path.secondsToMove(1);
        path.udp = true;
        EXPECT_NEAR(path.secondsToMove(600), seriesSeconds < 0 ? -1 : seriesSeconds + 4, 0.5);
        path.secondsToMove(10);
    }
    EXPECT_TRUE(path.own.policy.tcp_to_end);
}

TEST(HybridPolicy, ReturnsToUdpOnlyAtStop) {
    Simulation path(2);
    EXPECT_EQ(path.secondsToMove(100), -1);
    EXPECT_NE(path.own.policy.events & kHybridWaitingForStop, 0U);
    path.own.policy.stopped = true;
    EXPECT_NEAR(path.secondsToMove(1), 0, 0.05);

    Simulation stoppedFromTheStart(2);
    stoppedFromTheStart.own.policy.stopped = true;
    EXPECT_NEAR(stoppedFromTheStart.secondsToMove(10), 1.4, 0.1) << "eight probes, 200 ms apart";
}

TEST(HybridPolicy, StaysOnUdpThroughAnAirFailure) {
    Simulation path;
    path.settleOnUdp();
    path.udp = path.tcpOut = false; // The peer's questions still arrive.
    EXPECT_EQ(path.secondsToMove(3), -1);
    EXPECT_EQ(path.own.policy.counters.airFailures, 1U);

    path.tcpIn = false;
    path.secondsToMove(3);
    path.tcpIn = path.tcpOut = true; // TCP comes back a moment before UDP.
    EXPECT_EQ(path.secondsToMove(0.3), -1);
    path.udp = true;
    EXPECT_EQ(path.secondsToMove(3), -1);
    EXPECT_EQ(path.own.policy.step, 0);
}

TEST(HybridPolicy, TurnsToUdpWhenTcpIsStuck) {
    Simulation onUdp;
    onUdp.settleOnUdp();
    onUdp.tcpIn = onUdp.tcpOut = false;
    onUdp.secondsToMove(1.9);
    EXPECT_EQ(onUdp.own.seen & kHybridTcpStuck, 0U);
    onUdp.secondsToMove(0.2);
    EXPECT_NE(onUdp.own.seen & kHybridTcpStuck, 0U);

    Simulation rollingOnTcp(1);
    rollingOnTcp.secondsToMove(3);
    rollingOnTcp.tcpIn = rollingOnTcp.tcpOut = false;
    EXPECT_NEAR(rollingOnTcp.secondsToMove(10), 1, 0.1);
    EXPECT_NE(rollingOnTcp.own.actions & kHybridBecauseTcpStuck, 0U);
}

TEST(HybridPolicy, HoldsTheBackingTrackWhileThePathLags) {
    Simulation path(zv_hyb::kFinalStep);
    path.secondsToMove(3);
    double lagMs = 0;
    const auto holds = [&](bool holding) {
        return zv_hyb_live_hold(path.own.policy, holding, atMs(path.ms), lagMs, 200);
    };
    EXPECT_FALSE(holds(false));
    path.tcpIn = false;
    path.secondsToMove(0.4);
    EXPECT_TRUE(holds(false));
    path.tcpIn = true;
    path.secondsToMove(0.4);
    EXPECT_FALSE(holds(true));
}

} // namespace
} // namespace zv
