#include "engine/link/diagnostics.h"

#include "engine/link/stall_watch.h"
#include "engine/wire/session_frames.h"
#include "support/link/frames.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::atMs;

struct Wire {
    const zv_frame& parsed(std::size_t length) {
        EXPECT_TRUE(parseWholeFrame(ByteView(bytes).first(length), frame));
        return frame;
    }
    std::array<std::uint8_t, 1024> bytes{};
    zv_frame frame;
};

TEST(Diagnostics, MeasuresTheOneWayDelayAcrossAClockOffset) {
    constexpr double kPeerAheadMs = 5000;
    zv_nd own, peer;
    Wire ping, pong, stat;
    const auto exchange = [&](double sentMs, double outMs, double backMs) {
        zv_nd_ping_sent(own, atMs(sentMs));
        const zv_frame& question = ping.parsed(zv_enc_ping(ping.bytes, FrameType::ping, 0, atMs(sentMs)));
        const std::size_t length = zv_nd_pong_reply(peer, pong.bytes, 0, atMs(kPeerAheadMs + sentMs + outMs), question);
        return zv_nd_pong(own, atMs(sentMs + outMs + backMs), pong.parsed(length));
    };
    EXPECT_DOUBLE_EQ(exchange(0, 10, 10), 20);
    EXPECT_DOUBLE_EQ(exchange(100, 90, 10), 100); // Queued on the way out: its offset is wrong.
    EXPECT_TRUE(own.link.ping_t.empty());

    peer.tcp_hook = [](zv_tcpinfo& info) {
        info = {true, 21, 3, 4, 5, 6, 7, 8};
        return 0;
    };
    std::array<std::uint64_t, 68> extras{};
    zv_nd_fill(peer, atMs(kPeerAheadMs + 300), extras, 9);
    zv_nd_stat_rx(own, atMs(335), stat.parsed(zv_enc_stat_x(stat.bytes, 0, {}, extras)));

    const std::string line = zv_nd_line(own, atMs(2335), "B", "A");
    EXPECT_TRUE(
        line.starts_with(" | сеть: A→B 35 мс (STAT нет 2.0 с), B→A ?; B: tcp ?, очередь 0 Б; A: tcp srtt 21±3 мс, "
                         "повторов 4, не по порядку 5 Б, в сокете 7 Б, в очереди 9 Б; STAT A [A "))
        << line;
    EXPECT_TRUE(line.ends_with("; мой STAT [B —] A принял [A —]")) << line;
    EXPECT_EQ(zv_nd_retx_str(own, "B", "A"), " | повторено TCP (с ложными): B ?, A 8 Б");
    EXPECT_EQ(zv_nd_link_rtt(own, atMs(400), 12.5), 13);
    EXPECT_EQ(zv_nd_link_rtt(own, atMs(3335), 12.5), -1);
}

TEST(Diagnostics, ReportsEachExcursionOnceAndAtMostOnceAMinute) {
    const struct {
        double second, gapMs;
        unsigned reports;
    } windows[] = {
        {0, 800, 1}, {1, 800, 1}, {2, 250, 1}, {30, 800, 1}, {61, 800, 2}, {200, 400, 2}, {201, 800, 2},
    };
    zv_nd nd;
    unsigned reports = 0;
    nd.report = [&reports](Ticks, double, double, double, double) { ++reports; };
    for (const auto& window : windows) {
        nd.link.ping_t = {atMs(1000 * window.second - window.gapMs)};
        EXPECT_NEAR(zv_nd_window(nd, atMs(1000 * window.second)), window.gapMs, 0.001);
        EXPECT_EQ(reports, window.reports) << window.second;
    }
}

TEST(StallWatch, HoldsAQuietLinkAndGivesUpADeadOne) {
    const struct {
        double idle;
        int alive;
        bool udpLive;
        StallEvent expected;
    } steps[] = {
        {2.5, 0, false, StallEvent::none}, {3.5, 1, false, StallEvent::began}, {4, -1, false, StallEvent::none},
        {1, 1, false, StallEvent::ended},  {11, 1, false, StallEvent::giveUp}, {11, 1, true, StallEvent::began},
        {31, 1, true, StallEvent::giveUp}, {3.5, 0, true, StallEvent::giveUp},
    };
    zv_stall_watch watch;
    zv_xc xc;
    for (const auto& step : steps) {
        EXPECT_EQ(zv_net_watch_px(watch, xc, step.udpLive, atMs(0), atMs(1000 * step.idle), step.alive, 10),
                  step.expected)
            << step.idle;
    }
    EXPECT_EQ(watch.last_s, 4);
    EXPECT_EQ(zv_net_watch_s(watch, 0, 1000, 0), StallEvent::none);
}

} // namespace
} // namespace zv
