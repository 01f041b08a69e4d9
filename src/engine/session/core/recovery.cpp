#include "engine/session/core/recovery.h"

#include "engine/link/rate_ladder.h"
#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

namespace zv::core {
namespace {

constexpr double kInventoryIntervalSeconds = 0.1;
constexpr double kRequestLineIntervalSeconds = 10;
/// While the producer's transport rolls, resending waits this long after any trouble with the live streams.
constexpr double kCalmSeconds = 5;
/// The budget saves up for a short burst only.
constexpr double kLargestBudgetBytes = 32896;

bool hasPassedSince(Ticks then, Ticks now, double seconds) {
    return then == 0 || ticksToSeconds(ticksSince(then, now)) >= seconds;
}

zv_range spanOf(const zv_rs& tags) {
    return tags.count == 0 ? zv_range{} : zv_range{tags.begin()->from, (tags.end() - 1)->to};
}

void logRequest(zv_perf& perf, const zv_tagset& request) {
    Recovery& recovery = perf.recovery;
    const std::uint64_t frames = zv_rs_total(request.tags);
    recovery.framesRequestedSinceLine += frames;
    const bool lineIsDue = hasPassedSince(recovery.lastRequestLineAt, perf.link.now, kRequestLineIntervalSeconds);
    if (frames < perf.format.rate && !lineIsDue) return;
    zv_logf(perf.log,
            "ДОСЫЛКА: продюсер просит %lu кадров (%.2f с) в %d отрезках, сессия %lu, теги %lu…%lu — "
            "читаю из чёрного ящика%s",
            frames, perf.format.seconds(frames), request.tags.count, request.session, spanOf(request.tags).from,
            spanOf(request.tags).to,
            recovery.framesRequestedSinceLine > frames ? " (с прошлой строки — ещё мелкие запросы)" : "");
    recovery.lastRequestLineAt = perf.link.now;
    recovery.framesRequestedSinceLine = 0;
}

void sendRegrets(zv_perf& perf, zv_rsv& queue) {
    while (const std::optional<zv_tagset> none = zv_rsv_pop_none(queue)) {
        perf.link.send(kClassControl, [&](ByteSpan out, std::uint32_t seq) {
            return zv_enc_tagset(out, FrameType::rsnone, seq, *none);
        });
        const std::uint64_t frames = zv_rs_total(none->tags);
        perf.recovery.framesNotHeld += frames;
        zv_logf(perf.log,
                "ДОСЫЛКА: в чёрном ящике нет %lu кадров (%.2f с) в %d отрезках, сессия %lu, теги %lu…%lu — "
                "продюсеру «нет»",
                frames, perf.format.seconds(frames), none->tags.count, none->session, spanOf(none->tags).from,
                spanOf(none->tags).to);
    }
}

void watchLiveStreams(zv_perf& perf, zv_rsv& queue) {
    ResendPacing& pacing = queue.pacing;
    if (pacing.takeDropsSeen != perf.sender.droppedBlocks) {
        pacing.takeDropsSeen = perf.sender.droppedBlocks;
        pacing.previousDropTime = std::exchange(pacing.lastDropTime, std::max<Ticks>(perf.link.now, 1));
        ++perf.recovery.pausesAfterDrops;
    }
    zv_rsv_live_see(queue, perf.link.now, perf.playback.underrunFrames, perf.link.producerStatus().lateTakeFrames());
}

void followProducerTransport(zv_perf& perf) {
    const ProducerStatus status = perf.link.producerStatus();
    const bool throttled = status[producer_stat::reportsTransport] != 1 || status[producer_stat::rolling] == 1;
    if (std::exchange(perf.recovery.throttled, throttled) == throttled) return;
    if (throttled) {
        zv_logf(perf.log,
                "ДОСЫЛКА (R876): транспорт идёт/неизвестен — только при минусе без срыва и опоздания < J/2 "
                "(R903: и живом дубле у продюсера без опоздания) последние %.0f с, темп ≤ %.1f× живого "
                "(под лестницей %.1f×)",
                kCalmSeconds, 1.0, 1.0);
    } else {
        zv_logf(perf.log, "ДОСЫЛКА (R876): Stop — полный темп");
    }
}

std::optional<LadderVerdict> verdictOf(const zv_ladder* ladder) {
    if (!ladder) return std::nullopt;
    return LadderVerdict{.delayRising = ladder->trend.isRising(),
                         .holdUntil = ladder->hold_until,
                         .share = ladder->share,
                         .congested = ladder->congested,
                         .stalled = ladder->stalled};
}

bool mayResendNow(zv_perf& perf, const ResendPacing& pacing) {
    const Ticks now = perf.link.now;
    if (perf.recovery.throttled && !hasPassedSince(pacing.disturbanceTime, now, kCalmSeconds)) {
        ++perf.recovery.pollsThrottled;
        return false;
    }
    const auto ladder = verdictOf(perf.link.transport.ladder);
    if (zv_rsv_may(ladder, now, pacing.lastDropTime, pacing.previousDropTime, zv_ticks_per_sec())) return true;
    if (ladder) ++perf.recovery.pollsWithoutRoom;
    return false;
}

void refillBudget(const zv_perf& perf, ResendPacing& pacing) {
    const Ticks since = std::exchange(pacing.budgetTime, perf.link.now);
    if (since == 0) return;
    const double bytesPerSecond = pacing.rateFactor * kBytesPerAudioFrame * perf.format.rate;
    const double earned = ticksToSeconds(ticksSince(since, perf.link.now)) * bytesPerSecond;
    pacing.budgetBytes = std::min(pacing.budgetBytes + earned, kLargestBudgetBytes);
}

bool channelsAreIdentical(std::span<const float> samples) {
    for (std::size_t left = 0; left < samples.size(); left += kStereo) {
        if (std::bit_cast<std::uint32_t>(samples[left]) != std::bit_cast<std::uint32_t>(samples[left + 1]))
            return false;
    }
    return true;
}

bool sendBlock(zv_perf& perf, const ResendBlock& block) {
    const auto samples = std::span(block.samples).first(block.frames * kStereo);
    const zv_rsdata_msg data{.session = block.key.session,
                             .t0 = block.key.t0,
                             .firstTag = block.firstTag,
                             .samples = samples,
                             .mono = (perf.link.codecs & ZV_CODEC_MONO) && channelsAreIdentical(samples)};
    if (!perf.link.send(kClassResend, [&](ByteSpan out, std::uint32_t seq) { return zv_enc_rsdata(out, seq, data); })) {
        return false;
    }
    perf.recovery.resentFrames += block.frames;
    ++perf.recovery.resentBlocks;
    if (data.mono) perf.recovery.resentMonoFrames += block.frames;
    return true;
}

void sendBlocksWithinBudget(zv_perf& perf, zv_rsv& queue) {
    ResendPacing& pacing = queue.pacing;
    const bool paced = pacing.rateFactor > 0;
    if (paced) refillBudget(perf, pacing);
    while (const ResendBlock* block = perf.link.isIdle() ? zv_rsv_pop(queue) : nullptr) {
        const double cost = paced ? kFrameHeaderBytes + kRsdataHeadBytes + block->frames * kBytesPerAudioFrame : 0;
        if (pacing.budgetBytes < cost || !sendBlock(perf, *block)) return;
        pacing.budgetBytes -= cost;
        zv_rsv_drop_head(queue);
    }
}

} // namespace

void onAck(zv_perf& perf, const zv_frame& frame) {
    Recovery::Tally& tally = perf.recovery.acks;
    zv_tagset ack;
    if (zv_dec_ack(frame, ack) != 0) {
        if (++tally.bad == 1) zv_logf(perf.log, "BBACK испорчен — пропускаю (ничего не удаляю)");
        return;
    }
    perf.take.acks.push(ack);
    if (++tally.good == 1) {
        zv_logf(perf.log, "producer подтверждает принятые кадры — уборка чёрного ящика по подтверждению включена");
    }
}

void onMark(zv_perf& perf, const zv_frame& frame) {
    Recovery::Tally& tally = perf.recovery.marks;
    zv_mark_msg mark;
    if (zv_dec_mark(frame, mark) != 0) {
        if (++tally.bad == 1) zv_logf(perf.log, "BBMARK испорчен — пропускаю (метки не меняю: незнакомое — дубль)");
        return;
    }
    perf.take.marks.push(mark);
    if (++tally.good == 1) {
        zv_logf(perf.log,
                "producer шлёт метки дублей — уборка ящика по уровням (дубли не удаляются, вне дублей — кольцо)");
    }
}

void on_rsreq(zv_perf& perf, const zv_frame& frame) {
    if (!perf.resendQueue) return;
    zv_tagset request;
    if (zv_dec_tagset(frame, FrameType::rsreq, request) != 0) {
        zv_logf(perf.log, "ДОСЫЛКА: запрос испорчен — пропускаю");
        return;
    }
    zv_rsv_push(perf.resendQueue.get(), request, ticksToSeconds(perf.link.now));
    logRequest(perf, request);
}

void noteLateMinus(zv_perf& perf, Ticks now) {
    if (!perf.resendQueue) return;
    ++perf.recovery.lateMinusBlocks;
    perf.resendQueue->pacing.disturbanceTime = std::max<Ticks>(now, 1);
}

ZV_ROUND_CODE void sendInventory(zv_perf& perf) {
    if (!perf.inventoryQueue || !perf.link.producerHas(ZV_CAP_BINV) || !perf.link.isIdle()) return;
    zv_binv_tx& queue = *perf.inventoryQueue;
    if (!hasPassedSince(queue.lastSentTime, perf.link.now, kInventoryIntervalSeconds)) return;
    if (perf.resendQueue && !zv_rsv_idle(*perf.resendQueue)) return;

    // A message is large: only one that waits is copied.
    const std::optional<zv_binv_msg> message = zv_binv_tx_peek(queue);
    const auto encode = [&](ByteSpan out, std::uint32_t seq) { return zv_enc_binv(out, seq, *message); };
    if (!message || !perf.link.send(kClassResend, encode)) return;
    zv_binv_tx_drop(queue);
    queue.lastSentTime = perf.link.now;
    ++queue.messagesSent;
}

ZV_ROUND_CODE void sendResendAnswers(zv_perf& perf) {
    if (!perf.resendQueue || !perf.link.welcomed) return;
    zv_rsv& queue = *perf.resendQueue;
    sendRegrets(perf, queue);
    watchLiveStreams(perf, queue);
    followProducerTransport(perf);
    if (mayResendNow(perf, queue.pacing)) sendBlocksWithinBudget(perf, queue);
}

} // namespace zv::core
