#include "engine/link/diagnostics.h"

#include "engine/util/format.h"
#include "engine/util/saturate.h"
#include "engine/wire/session_frames.h"
#include "os/clock.h"

#include <algorithm>
#include <cinttypes>
#include <ctime>
#include <utility>

namespace zv {
namespace {

/// Positions among a STAT's extra values.
enum Extra : std::size_t {
    kClockUs = 5,
    kWallMs = 6,
    kEchoedWallMs = 7,
    kEchoArrivalWallMs = 8,
    kEchoDelayUs = 9,
    kSrttMs = 10,
    kRttvarMs = 11,
    kRetransmittedPackets = 12,
    kOutOfOrderBytes = 13,
    kSendWindow = 14,
    kInSocketBytes = 15,
    kQueuedBytes = 16,
    kRetransmittedBytes = 59,
};

constexpr std::size_t kMaxOutstandingPings = 64;
constexpr double kReportIntervalSeconds = 60;
constexpr double kRearmShare = 0.6;
constexpr double kStatOverdueSeconds = 1.5;
constexpr double kStatGoneSeconds = 3;

double microseconds(Ticks ticks) {
    return ticksToMs(ticks) * 1000;
}

std::int64_t wallMs() {
    return saturatingCast<std::int64_t>(os::unixSeconds() * 1000);
}

std::int64_t peerValue(const zv_nd& nd, Extra position, std::int64_t whenAbsent) {
    return position < nd.link.peer_n ? nd.link.peer_vals[position] : whenAbsent;
}

/// The quickest exchange waited least in queues, so its offset is the most exact.
double clockOffsetUs(const zv_nd::Connection& link) {
    const auto samples = std::span(link.ring).first(link.ring_n);
    return std::ranges::min_element(samples, {}, &zv_nd::ClockSample::rtt_ms)->offset_us;
}

std::string delayText(double delayUs) {
    return delayUs < 0 ? "?" : formatted("%.0f мс", delayUs / 1000);
}

std::string tcpText(const zv_tcpinfo& tcp, std::int64_t queuedBytes) {
    if (!tcp.valid) return formatted("tcp ?, очередь %" PRId64 " Б", queuedBytes);
    return formatted("tcp srtt %" PRId64 "±%" PRId64 " мс, повторов %" PRId64 ", не по порядку %" PRId64
                     " Б, в сокете %" PRId64 " Б, в очереди %" PRId64 " Б",
                     tcp.srtt_ms, tcp.rttvar_ms, tcp.retx_pkts, tcp.ooo_bytes, tcp.in_socket, queuedBytes);
}

std::string peerTcpText(const zv_nd& nd) {
    if (nd.link.peer_n <= kQueuedBytes) return "старая сборка — нет";
    const auto& values = nd.link.peer_vals;
    const zv_tcpinfo tcp{.valid = values[kSrttMs] >= 0,
                         .srtt_ms = values[kSrttMs],
                         .rttvar_ms = values[kRttvarMs],
                         .retx_pkts = values[kRetransmittedPackets],
                         .ooo_bytes = values[kOutOfOrderBytes],
                         .in_socket = values[kInSocketBytes]};
    return tcpText(tcp, values[kQueuedBytes]);
}

std::string byteText(std::int64_t bytes) {
    return bytes < 0 ? "?" : formatted("%" PRId64 " Б", bytes);
}

} // namespace

void zv_nd_init(zv_nd& nd) {
    nd = {};
}

void zv_nd_connected(zv_nd& nd, Ticks now) {
    nd.link = {.stat_t = now};
}

void zv_nd_ping_sent(zv_nd& nd, Ticks now) {
    if (nd.link.ping_t.size() < kMaxOutstandingPings) nd.link.ping_t.push_back(now);
}

double zv_nd_pong(zv_nd& nd, Ticks now, const zv_frame& frame) {
    Ticks sentAt = 0;
    std::uint64_t peerClockUs = 0;
    const int hasPeerClock = zv_dec_pong_x(frame, sentAt, peerClockUs);
    if (hasPeerClock < 0) return -1;

    zv_nd::Connection& link = nd.link;
    std::erase_if(link.ping_t, [sentAt](Ticks time) { return time <= sentAt; });
    link.rtt_last = ticksToMs(ticksSince(sentAt, now));
    link.rtt_win = std::max(link.rtt_win, link.rtt_last);
    nd.gap_top = std::max(nd.gap_top, link.rtt_last);

    if (hasPeerClock != 0) {
        const double midpointUs = (microseconds(sentAt) + microseconds(now)) / 2;
        link.ring[link.ring_i] = {link.rtt_last, static_cast<double>(peerClockUs) - midpointUs};
        link.ring_i = (link.ring_i + 1) % link.ring.size();
        link.ring_n = std::min(link.ring_n + 1, link.ring.size());
    } else {
        link.old_pong = true;
    }
    return link.rtt_last;
}

std::size_t zv_nd_pong_reply(const zv_nd&, ByteSpan out, std::uint32_t seq, Ticks now, const zv_frame& frame) {
    std::uint64_t value = 0;
    if (zv_dec_ping(frame, value) < 0) return 0;
    return zv_enc_pong_x(out, seq, value, saturatingRound<std::uint64_t>(microseconds(now)));
}

void zv_nd_stat_rx(zv_nd& nd, Ticks now, const zv_frame& frame) {
    std::array<std::uint64_t, zv_nd::kMaxPeerValues> values{};
    const int count = zv_dec_stat_x(frame, values);
    if (count < 0) return;

    zv_nd::Connection& link = nd.link;
    std::ranges::copy(values, link.peer_vals.begin());
    link.peer_n = static_cast<std::size_t>(count);
    link.stat_seen = true;
    link.stat_new = link.peer_n > kClockUs;
    link.stat_t = now;
    link.own_wall = wallMs();
    link.peer_wall = peerValue(nd, kWallMs, 0);

    link.d_in = -1;
    if (link.stat_new && link.ring_n > 0) {
        const double sentAtUs = static_cast<double>(link.peer_vals[kClockUs]) - clockOffsetUs(link);
        link.d_in = std::max(0.0, microseconds(now) - sentAtUs);
        link.d_in_max = std::max(link.d_in_max, link.d_in);
        nd.d_in_top = std::max(nd.d_in_top, link.d_in);
    }
    if (const std::int64_t delayUs = peerValue(nd, kEchoDelayUs, -1); delayUs >= 0) {
        link.d_out = static_cast<double>(delayUs);
        link.d_out_max = std::max(link.d_out_max, link.d_out);
        nd.d_out_top = std::max(nd.d_out_top, link.d_out);
    }
}

void zv_nd_fill(zv_nd& nd, Ticks now, std::span<std::uint64_t> values, std::uint64_t queued_bytes) {
    if (!nd.tcp_hook || nd.tcp_hook(nd.own_tcp) != 0 || !nd.own_tcp.valid) nd.own_tcp = {};
    nd.own_queue = queued_bytes;

    const auto put = [values](Extra position, std::int64_t value) {
        values[position] = static_cast<std::uint64_t>(value);
    };
    put(kClockUs, saturatingRound<std::int64_t>(microseconds(now)));
    put(kWallMs, wallMs());
    put(kEchoedWallMs, nd.link.peer_wall);
    put(kEchoArrivalWallMs, nd.link.own_wall);
    put(kEchoDelayUs, saturatingRound<std::int64_t>(nd.link.d_in));
    put(kSrttMs, nd.own_tcp.srtt_ms);
    put(kRttvarMs, nd.own_tcp.rttvar_ms);
    put(kRetransmittedPackets, nd.own_tcp.retx_pkts);
    put(kOutOfOrderBytes, nd.own_tcp.ooo_bytes);
    put(kSendWindow, nd.own_tcp.snd_wnd);
    put(kInSocketBytes, nd.own_tcp.in_socket);
    put(kQueuedBytes, saturatingCast<std::int64_t>(queued_bytes));
    put(kRetransmittedBytes, nd.own_tcp.retx_bytes);
}

double zv_nd_window(zv_nd& nd, Ticks now) {
    double gapMs = std::exchange(nd.link.rtt_win, 0);
    if (!nd.link.ping_t.empty()) gapMs = std::max(gapMs, ticksToMs(ticksSince(nd.link.ping_t.front(), now)));
    nd.gap_top = std::max(nd.gap_top, gapMs);
    if (!nd.report || nd.report_ms <= 0) return gapMs;

    const double nowSeconds = ticksToSeconds(now);
    const double sinceReport = nowSeconds - nd.report_at;
    if (gapMs > nd.report_ms && nd.armed && sinceReport >= kReportIntervalSeconds) {
        nd.armed = false;
        nd.report_at = nowSeconds;
        ++nd.reports;
        nd.report(now, gapMs, nowSeconds, sinceReport, kReportIntervalSeconds);
    } else if (gapMs < kRearmShare * nd.report_ms) {
        nd.armed = true;
    }
    return gapMs;
}

int zv_nd_link_rtt(const zv_nd& nd, Ticks now, double rtt_ms) {
    const bool peerIsHeard = nd.link.stat_seen && ticksToSeconds(ticksSince(nd.link.stat_t, now)) < kStatGoneSeconds;
    return rtt_ms > 0 && peerIsHeard ? std::max(1, saturatingRound<int>(rtt_ms)) : -1;
}

std::string zv_nd_line(zv_nd& nd, Ticks now, const char* own, const char* peer) {
    zv_nd::Connection& link = nd.link;
    std::string delayIn = delayText(link.d_in_max >= 0 ? link.d_in_max : link.d_in);
    const double statAge = ticksToSeconds(ticksSince(link.stat_t, now));
    if (statAge > kStatOverdueSeconds) delayIn += formatted(" (STAT нет %.1f с)", statAge);
    const std::string delayOut = delayText(link.d_out_max >= 0 ? link.d_out_max : link.d_out);
    link.d_in_max = link.d_out_max = -1;

    return formatted(" | сеть: %s→%s %s, %s→%s %s%s", peer, own, delayIn.c_str(), own, peer, delayOut.c_str(),
                     link.old_pong ? " (PONG старой сборки — смещения часов нет)" : "") +
           formatted("; %s: %s; %s: %s", own, tcpText(nd.own_tcp, saturatingCast<std::int64_t>(nd.own_queue)).c_str(),
                     peer, peerTcpText(nd).c_str()) +
           formatted("; STAT %s [%s %s] принят [%s]", peer, peer, zv_wall_str(link.peer_wall).c_str(),
                     zv_wall_str(link.own_wall).c_str()) +
           formatted("; мой STAT [%s %s] %s принял [%s %s]", own, zv_wall_str(peerValue(nd, kEchoedWallMs, 0)).c_str(),
                     peer, peer, zv_wall_str(peerValue(nd, kEchoArrivalWallMs, 0)).c_str());
}

std::string zv_nd_retx_str(const zv_nd& nd, const char* own, const char* peer) {
    return formatted(" | повторено TCP (с ложными): %s %s, %s %s", own, byteText(nd.own_tcp.retx_bytes).c_str(), peer,
                     byteText(peerValue(nd, kRetransmittedBytes, -1)).c_str());
}

void zv_nd_summary(const zv_nd& nd, zv_log* log, const char* own, const char* peer) {
    zv_logf(log, "ИТОГ сети (%s): rtt макс %.0f мс, %s→%s макс %s, %s→%s макс %s (по %s), строк Wi-Fi %" PRIu64, own,
            nd.gap_top, peer, own, delayText(nd.d_in_top).c_str(), own, peer, delayText(nd.d_out_top).c_str(), peer,
            nd.reports);
}

std::string zv_wall_str(std::int64_t ms) {
    const std::time_t seconds = ms / 1000;
    std::tm local{};
    if (ms <= 0 || !localtime_r(&seconds, &local)) return "—";
    return formatted("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
}

} // namespace zv
