#include "engine/session/core/status.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"

#include <utility>

namespace zv::core {
namespace {

void sendPing(ProducerLink& link) {
    link.send(kClassService,
              [&](ByteSpan out, std::uint32_t seq) { return zv_enc_ping(out, FrameType::ping, seq, link.now); });
    zv_nd_ping_sent(link.diagnostics, link.now);
}

void reportStatus(zv_perf& perf) {
    ProducerLink& link = perf.link;
    anchor_done(perf, link.now);
    const double largestGapMs = link.isUp() ? zv_nd_window(link.diagnostics, link.now) : 0;
    if (const auto lowest = std::exchange(link.roundTrips.lowestThisSecond, std::nullopt))
        link.roundTrips.lowest = lowest;
    if (link.isUp()) {
        sendStatFrame(perf);
        sendPing(link);
    }
    logStatusLine(perf, largestGapMs);
    perf.reception.levels.beginSecond();
}

} // namespace

ZV_ROUND_CODE void reportStatusEachSecond(zv_perf& perf) {
    const Ticks second = ticksFromSeconds(1);
    if (perf.lastStatusRound == 0) perf.lastStatusRound = perf.link.now;
    for (; ticksSince(perf.lastStatusRound, perf.link.now) >= second; perf.lastStatusRound += second)
        reportStatus(perf);
}

ZV_ROUND_CODE double minusReserveMs(const zv_perf& perf) {
    if (!perf.session.anchor.live) return 0;
    return perf.format.milliseconds(static_cast<double>(perf.minus.end()) - zv_perf_play_idx(perf, perf.link.now));
}

} // namespace zv::core
