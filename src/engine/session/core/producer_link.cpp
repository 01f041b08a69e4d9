#include "engine/session/core/producer_link.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"

#include <vector>

namespace zv {
namespace core {
namespace {

constexpr std::string_view kBuildText = "ZIDodudo-d06";

std::uint32_t ownCaps(const zv_perf& perf) {
    std::uint32_t caps = ZV_CAP_BASE | ZV_CAP_KO | ZV_CAP_SESSION_J | ZV_CAP_T0 | ZV_CAP_T0_SWITCH;
    if (perf.resendQueue) caps |= ZV_CAP_RESEND;
    if (perf.inventoryQueue) caps |= ZV_CAP_BINV;
    if (perf.followsEpochs) caps |= ZV_CAP_EPOCH;
    if (perf.take.hasBlackbox) caps |= ZV_CAP_BB;
    return caps | perf.link.extraCaps;
}

void sendHello(zv_perf& perf) {
    const zv_hello hello{
        .rate = perf.format.rate,
        .compensationFrames = perf.format.compensation,
        .bufferFrames = perf.format.bufferFrames,
        .resumeSession = isResumable(perf) ? perf.session.id : 0,
        .cardName = perf.format.cardName,
        .build = kBuildText,
        .caps = ownCaps(perf),
        .codecs = ZV_CODEC_BASE | ZV_CODEC_CLICK | ZV_CODEC_CKZ | (perf.reception.opus ? ZV_CODEC_OPUS : 0),
    };
    perf.link.send(kClassControl, [&](ByteSpan out, std::uint32_t seq) { return zv_enc_hello(out, seq, hello); });
    zv_logf(perf.log, "подключено к A, HELLO (resume %lu)", hello.resumeSession);
}

} // namespace

ZV_SESSION_ROUND_CODE bool ProducerLink::isClear(TrafficClass trafficClass) const {
    const auto& [controlQueue, liveQueue, resendQueue] = transport.q;
    if (isLive(trafficClass)) return liveQueue.empty();
    return trafficClass == kClassResend ? resendQueue.empty() : controlQueue.empty();
}

ZV_SESSION_ROUND_CODE bool ProducerLink::sendControl(TrafficClass trafficClass, const zv_ctl_msg& message) {
    // Notebook and side-channel lines can be far longer than the buffer that serves every other frame.
    const std::size_t size = zv_ctl_frame_bytes(message);
    std::vector<std::uint8_t> longer(size > frameBuffer.size() ? size : 0);
    const ByteSpan frame = longer.empty() ? ByteSpan(frameBuffer).first(size) : ByteSpan(longer);
    if (!isUp() || zv_enc_ctl(frame, nextSeq, message) == 0) return false;
    ++nextSeq;
    zv_tr_send(transport, trafficClass, frame, 0, now);
    return true;
}

ZV_ROUND_CODE void flushControl(zv_perf& perf) {
    if (!perf.link.welcomed) return;
    perf.control.flush();
    if (perf.link.isClear(kClassControl)) perf.control.sendOneSideLine();
}

} // namespace core

int zv_perf_ctl_send(zv_perf& perf, const zv_ctl_msg& message) {
    return perf.link.sendControl(kClassControl, message) ? 0 : -1;
}

void zv_perf_connected_q(zv_perf& perf, zv_buf& output, std::size_t limitBytes, Ticks now) {
    core::ProducerLink& link = perf.link;
    zv_tr_up(link.transport, output, limitBytes);
    link.now = now;
    link.connectedAt = now;
    link.mustClose = false;
    link.welcomed = false;
    link.stat.reset();
    zv_nd_connected(link.diagnostics, now);
    perf.sender.droppedSinceLastSent = false;
    zv_rsv_reset(perf.resendQueue.get());
    core::sendHello(perf);
}

void zv_perf_disconnected(zv_perf& perf, Ticks now, const char* reason) {
    perf.link.now = now;
    zv_tr_down(perf.link.transport);
    perf.link.welcomed = false;
    perf.take.connected = false;
    perf.control.onLinkDown();
    zv_rsv_reset(perf.resendQueue.get());
    zv_binv_tx_reset(perf.inventoryQueue.get());
    zv_pmix_grid(perf.mix, -1, 0, -1, false);
    zv_logf(perf.log, "связь с A потеряна: %s — карта и чёрный ящик продолжают, минус кончится → тишина",
            reason ? reason : "?");
}

void zv_perf_leave(zv_perf& perf, Ticks now) {
    core::endSessionAtLeave(perf, now);
}

ZV_SESSION_ROUND_CODE bool zv_perf_rolling(const zv_perf& perf) {
    const core::ProducerStatus status = perf.link.producerStatus();
    return status[core::producer_stat::gridPeriod] >= 1 && status[core::producer_stat::rolling] == 1;
}

} // namespace zv
