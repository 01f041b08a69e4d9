// What the session core logs about the whole run when the engine stops.

#include "engine/session/core/perf.h"

namespace zv {
namespace {

void logInput(const zv_perf& perf) {
    const core::InputWatch& watch = perf.inputWatch;
    zv_logf(perf.log, "ИТОГ входа исполнителя: молчал %lu раз, ≈ %.1f с всего (порог %.1f с)", watch.alarms,
            watch.earlierSilenceSeconds + perf.format.seconds(watch.silentFrames), watch.silenceThresholdSeconds);
}

void logClick(const zv_perf& perf) {
    zv_logf(perf.log, "ИТОГ клика: %s, кадров с хвостом клика %lu",
            perf.playback.producerSendsClick ? "канал от producer" : "сетка (канала нет)",
            perf.reception.frames.withClick);
    const zv_ckz_dec& decoder = perf.reception.clickDictionary;
    if (!decoder.dictionary) return;
    zv_logf(perf.log,
            "ИТОГ клика словарём (R684): волн готово 0x%x, блоков восстановлено %lu, без волны %lu "
            "(%lu кадров клика молчали), кусков определения %lu, испорченных хвостов %lu",
            zv_ckz_dec_have(decoder), decoder.renderedBlocks, decoder.blocksWithoutSound,
            perf.reception.frames.silentClick, decoder.storedPieces, decoder.invalidBlocks);
}

void logOpus(const zv_perf& perf) {
    if (!perf.reception.opus || perf.reception.opus->counters.streams == 0) return;
    const zv_mop_rx::Counters& opus = perf.reception.opus->counters;
    zv_logf(perf.log,
            "ИТОГ минуса Opus: потоков %lu, пакетов %lu, PLC %lu пакетов (впереди игры %lu кадров — под памятью, "
            "позади %lu — не писались), «мёртв» %lu, порча %lu, ошибок декодера %lu",
            opus.streams, opus.packetsDecoded, opus.packetsConcealed, perf.reception.frames.concealedAhead,
            perf.reception.frames.concealedBehind, opus.deadStreams, opus.damagedBlocks, opus.decoderErrors);
}

void logLosslessCoding(const zv_perf& perf) {
    const core::TakeSender& sender = perf.sender;
    if (sender.packedFrames == 0 && sender.unpackableFrames == 0) return;
    const double bytesPerFrame =
        sender.packedFrames > 0 ? static_cast<double>(sender.packedBytes) / sender.packedFrames : 0;
    zv_logf(perf.log,
            "ИТОГ TAKE без потерь: сжатыми %lu кадров (%.2f байт/кадр против 8 у PCM), PCM при LL %lu кадров "
            "(не короче сжатого)",
            sender.packedFrames, bytesPerFrame, sender.unpackableFrames);
}

void logStreams(const zv_perf& perf) {
    const core::MinusCounters& minus = perf.reception.frames;
    const core::TakeSender& sender = perf.sender;
    zv_logf(perf.log,
            "ИТОГ performer: минус %lu кадров (поздних %lu, повторов %lu, дальних %lu, дыр %lu), "
            "минус-срыв %lu кадров/%lu соб., take %lu, cap-дыры %lu, cap-переполн. %lu, bb %ld кадров, "
            "bb отставание макс %ld",
            minus.received, minus.late, minus.repeated, minus.far, minus.holes, perf.playback.underrunFrames.load(),
            perf.playback.underrunEvents.load(), sender.sentFrames, perf.capture.skippedFrames.load(),
            sender.overflowFrames, perf.take.figures.segmentFrames.load(), perf.take.figures.largestLagFrames.load());
    zv_logf(perf.log,
            "ИТОГ отправки performer (R55): Ж %lu кадров, выброшено по сроку %lu (%lu кадров звука, к досылке "
            "%d отрезков %lu кадров); очередь макс %.1f КБ; MINUS ниже play_hi в дыру (не по порядку) %lu кадров",
            perf.link.transport.sent_n[kClassTake], sender.droppedBlocks, sender.droppedFrames,
            sender.droppedTags.count, zv_rs_total(sender.droppedTags),
            static_cast<double>(perf.link.transport.backlog_max) / 1024, minus.filled);
}

void logResend(const zv_perf& perf, const zv_rsv& queue) {
    const ResendCounters served = zv_rsv_counters(queue);
    const core::Recovery& sent = perf.recovery;
    zv_logf(perf.log,
            "ИТОГ досылки (R167): запросов %lu на %lu кадров (%.1f с); прочитано %lu кадров (из кольца %lu), "
            "отдано %lu кадров в %lu блоках (одним каналом, R796: %lu); «нет в ящике» %lu кадров "
            "(из них не легло за %.0f с — %lu); «диск ящика недоступен — спросят снова» (R579) %lu; "
            "не принято (переполнение очереди) %lu; пауз после выброса Ж %lu; R831: опросов, когда живому тесно "
            "(досылка ждала) %lu; R876: на ходу ждала минуса без срыва/опоздания %lu опросов "
            "(MINUS с опозданием ≥ J/2 %lu, срывов %lu; R903: опозданий живого дубля у продюсера %lu)",
            served.requests, served.requestedFrames, perf.format.seconds(served.requestedFrames), served.readFrames,
            served.ringFrames, sent.resentFrames, sent.resentBlocks, sent.resentMonoFrames, sent.framesNotHeld,
            zv_rsv::kGiveUpSeconds, served.givenUpFrames, served.waitingFrames, served.refusedFrames,
            sent.pausesAfterDrops, sent.pollsWithoutRoom, sent.pollsThrottled, sent.lateMinusBlocks,
            queue.pacing.underrunChanges, queue.pacing.lateTakeChanges);
}

} // namespace

void zv_perf_summary(zv_perf& perf) {
    logInput(perf);
    logClick(perf);
    logOpus(perf);
    logLosslessCoding(perf);
    logStreams(perf);
    if (perf.resendQueue) logResend(perf, *perf.resendQueue);
    zv_nd_summary(perf.link.diagnostics, perf.log, "B", "A");
}

} // namespace zv
