// What the session core does with each frame from the producer. A type that it does not know is ignored,
// so that a newer producer can add some.

#include "engine/session/core/perf.h"
#include "engine/session/core/session_life.h"
#include "engine/util/cycle_code.h"

#include <algorithm>

namespace zv {
namespace core {
namespace {

void followTempo(zv_perf& perf, const ProducerStatus& status) {
    using namespace producer_stat;
    const bool rolls = status[rolling] == 1;
    zv_pmix_grid(perf.mix, status[gridAnchor], status[gridPeriod], status[gridBeat], rolls);

    const bool saysNoClick = status[clickPeriod] == 0 && status[clickAnchor] == -1;
    const bool hasClickRecord = status.has(clickRunning) && (status[clickPeriod] > 0 || saysNoClick);
    zv_pmix_click(perf.mix, status[clickAnchor], status[clickPeriod], status[clickBeat], status[clickRunning] == 1,
                  hasClickRecord);

    zv_pmem_grid_ep(perf.memory.get(), status[gridAnchor], status[gridPeriod], status[gridBeat], rolls,
                    status[doubledMemoryEpoch] >> 1, status[memoryJumpIndex]);
}

void onStat(zv_perf& perf, const zv_frame& frame) {
    zv_stat stat;
    if (zv_dec_stat(frame, stat) != 0) return;
    perf.link.stat = stat;
    zv_nd_stat_rx(perf.link.diagnostics, perf.link.now, frame);
    const ProducerStatus status = perf.link.producerStatus();
    if (status.has(producer_stat::rolling)) followTempo(perf, status);
}

void onPing(ProducerLink& link, const zv_frame& frame) {
    link.send(kClassService, [&](ByteSpan out, std::uint32_t seq) {
        return zv_nd_pong_reply(link.diagnostics, out, seq, link.now, frame);
    });
}

void onPong(ProducerLink& link, const zv_frame& frame) {
    const double roundTripMs = zv_nd_pong(link.diagnostics, link.now, frame);
    if (!(roundTripMs >= 0)) return;
    link.roundTrips.last = roundTripMs;
    link.roundTrips.lowestThisSecond = std::min(link.roundTrips.lowestThisSecond.value_or(roundTripMs), roundTripMs);
}

void onControl(zv_perf& perf, const zv_frame& frame) {
    zv_ctl_msg message;
    if (zv_dec_ctl(frame, message) != 0) {
        if (++perf.link.badControlFrames == 1) zv_logf(perf.log, "CONTROL испорчен — пропускаю");
        return;
    }
    if (!perf.link.welcomed) return;
    if (message.op == control_op::event && message.kind == ControlKind::integer && message.name == "song") {
        on_song(perf, message.integer);
    } else {
        perf.control.receive(message, perf.link.now);
    }
}

/// Every frame but a segment of the K/O stream. False when the link must close.
ZV_SESSION_ROUND_CODE bool dispatch(zv_perf& perf, const zv_frame& frame) {
    switch (frame.type) {
    case FrameType::welcome: onWelcome(perf, frame); break;
    case FrameType::reject: onReject(perf, frame); return false;
    case FrameType::bye: onBye(perf, frame); return false;
    case FrameType::minus: onMinus(perf, frame); break;
    case FrameType::stat: onStat(perf, frame); break;
    case FrameType::ping: onPing(perf.link, frame); break;
    case FrameType::pong: onPong(perf.link, frame); break;
    case FrameType::ack: onAck(perf, frame); break;
    case FrameType::mark: onMark(perf, frame); break;
    case FrameType::rsreq: on_rsreq(perf, frame); break;
    case FrameType::control: onControl(perf, frame); break;
    case FrameType::koAck: zv_tr_ks_rx(perf.link.transport, frame.type, frame.payload, perf.link.now); break;
    default: break;
    }
    return !perf.link.mustClose;
}

/// The stream carries ordinary frames. A segment inside it is ignored: it would re-enter the stream being read.
bool dispatchKoSegment(zv_perf& perf, const zv_frame& segment) {
    zv_tr& transport = perf.link.transport;
    if (zv_tr_ks_rx(transport, segment.type, segment.payload, perf.link.now) < 0) return !perf.link.mustClose;
    for (;;) {
        zv_frame frame;
        std::size_t length = 0;
        const int found = zv_tr_ks_next(transport, frame, length);
        if (found == 0) return !perf.link.mustClose;
        if (found < 0) {
            zv_logf(perf.log, "поток К/О (R826) испорчен — соединение закрываю");
            return false;
        }
        const bool keepOpen = dispatch(perf, frame);
        zv_tr_ks_consume(transport, length);
        if (!keepOpen) return false;
    }
}

} // namespace
} // namespace core

ZV_SESSION_ROUND_CODE int zv_perf_msg(zv_perf& perf, Ticks now, const zv_frame& frame) {
    perf.link.now = now;
    const bool keepOpen =
        frame.type == FrameType::koData ? core::dispatchKoSegment(perf, frame) : core::dispatch(perf, frame);
    return keepOpen ? 0 : -1;
}

} // namespace zv
