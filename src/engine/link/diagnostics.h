#pragma once

/// What each side measures of the link and tells the other, so that both logs show the same picture:
/// round trips, the offset between the clocks, one-way delays and the TCP figures of both ends.
/// It does no input or output of its own. Network thread only.

#include "engine/link/connection.h"
#include "engine/util/log.h"
#include "engine/wire/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zv {

/// Answers like zv_xc_tcpinfo.
using TcpFiguresHook = std::function<int(zv_tcpinfo&)>;

/// Reports a large receive gap.
using GapReportHook =
    std::function<void(Ticks now, double gap_ms, double now_s, double since_previous_s, double min_interval_s)>;

struct zv_nd {
    static constexpr std::size_t kMaxPeerValues = 72;

    struct ClockSample {
        double rtt_ms = 0;
        double offset_us = 0; ///< The peer's clock minus ours.
    };

    /// What starts afresh with each connection. Delays are in microseconds, -1 when unknown.
    struct Connection {
        std::vector<Ticks> ping_t; ///< Send times of outstanding PINGs, oldest first.
        double rtt_last = 0;       ///< Milliseconds.
        double rtt_win = 0;        ///< The largest round trip of the current window.
        std::array<ClockSample, 16> ring{};
        std::size_t ring_n = 0;
        std::size_t ring_i = 0;
        bool old_pong = false; ///< The peer does not tell its time.
        bool stat_seen = false;
        bool stat_new = false; ///< The last STAT was long enough to carry the peer's clock.
        Ticks stat_t = 0;
        std::int64_t peer_wall = 0; ///< The wall-clock stamp of the last STAT, in milliseconds.
        std::int64_t own_wall = 0;  ///< Our wall clock when it arrived.
        double d_in = -1, d_in_max = -1;
        double d_out = -1, d_out_max = -1;
        std::array<std::int64_t, kMaxPeerValues> peer_vals{}; ///< The extra values of the last STAT.
        std::size_t peer_n = 0;
    } link;

    TcpFiguresHook tcp_hook;
    zv_tcpinfo own_tcp;
    std::uint64_t own_queue = 0;

    GapReportHook report;
    double report_ms = 500; ///< A gap above this is reported; 0 for never.
    bool armed = true;
    double report_at = -1e18;
    std::uint64_t reports = 0;

    double d_in_top = -1, d_out_top = -1; ///< Over the whole run.
    double gap_top = 0;
};

void zv_nd_init(zv_nd& nd);
void zv_nd_connected(zv_nd& nd, Ticks now);
void zv_nd_ping_sent(zv_nd& nd, Ticks now);

/// Takes a PONG and answers its round trip in milliseconds, or -1 when it cannot be read.
double zv_nd_pong(zv_nd& nd, Ticks now, const zv_frame& frame);

/// Writes the PONG that answers a PING; 0 when the PING cannot be read.
std::size_t zv_nd_pong_reply(const zv_nd& nd, ByteSpan out, std::uint32_t seq, Ticks now, const zv_frame& frame);

void zv_nd_stat_rx(zv_nd& nd, Ticks now, const zv_frame& frame);

/// Writes positions 5 to 16 and 59 of our STAT's extra values, of which there are at least 60.
void zv_nd_fill(zv_nd& nd, Ticks now, std::span<std::uint64_t> values, std::uint64_t queued_bytes);

/// Closes the window of one STAT period and answers its largest gap in milliseconds.
double zv_nd_window(zv_nd& nd, Ticks now);

/// The round trip to show in whole milliseconds, or -1 when the peer has gone quiet.
[[nodiscard]] int zv_nd_link_rtt(const zv_nd& nd, Ticks now, double rtt_ms);

/// The diagnostic part of the periodic line. It shows the largest delays since the line before.
std::string zv_nd_line(zv_nd& nd, Ticks now, const char* own, const char* peer);
[[nodiscard]] std::string zv_nd_retx_str(const zv_nd& nd, const char* own, const char* peer);
void zv_nd_summary(const zv_nd& nd, zv_log* log, const char* own, const char* peer);

/// The local time of day of milliseconds since 1970, or a dash.
[[nodiscard]] std::string zv_wall_str(std::int64_t ms);

} // namespace zv
