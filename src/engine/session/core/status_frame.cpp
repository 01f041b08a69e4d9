// The performer's STAT frame.

#include "engine/session/core/perf.h"
#include "engine/session/core/performer_status.h"
#include "engine/session/core/status.h"
#include "engine/util/saturate.h"

#include <array>

namespace zv::core {
namespace {

namespace at = performer_stat;
/// Signed figures travel in two's complement.
using Extras = std::array<std::uint64_t, at::kExtras>;

constexpr std::int64_t kNoLevel = -1'000'000'000'000;

std::int64_t wholeMs(const zv_perf& perf, auto frames) {
    return saturatingCast<std::int64_t>(perf.format.milliseconds(frames));
}

std::int64_t wholeUs(const zv_perf& perf, double frames) {
    return saturatingRound<std::int64_t>(perf.format.milliseconds(frames) * 1000);
}

zv_stat standardValues(const zv_perf& perf) {
    zv_stat stat;
    auto& values = stat.values;
    values[at::takeFrames] = perf.sender.sentFrames;
    values[at::minusFrames] = perf.reception.frames.received;
    values[at::underrunFrames] = perf.playback.underrunFrames;
    values[at::lateMinusFrames] = perf.reception.frames.late;
    values[at::captureOverflowFrames] = perf.sender.overflowFrames;
    values[at::captureGapFrames] = perf.capture.skippedFrames;
    values[at::blackboxLagFrames] = perf.take.figures.largestLagFrames;
    values[at::segmentFrames] = perf.take.figures.segmentFrames;
    values[at::roundTripUs] = saturatingRound<std::uint64_t>(perf.link.roundTrips.last * 1000);
    values[at::minusLatenessUs] = wholeUs(perf, perf.reception.levels.largestLateness);
    values[at::session] = perf.session.id;
    return stat;
}

void putInput(const zv_perf& perf, Extras& extras) {
    extras[at::flags] = zv_perf_flags(perf);
    extras[at::silenceMs] = wholeMs(perf, perf.inputWatch.silentFrames);
    extras[at::streamBytesPerSecond] = kBytesPerAudioFrame * perf.format.rate;
    extras[at::openMuteMs] = wholeMs(perf, openMuteFrames(perf));
}

void putBlackbox(const zv_perf& perf, Extras& extras) {
    const BlackboxFigures& figures = perf.take.figures;
    extras[at::freeMb] = figures.freeMb;
    extras[at::blackboxErrno] = figures.writeError;
    extras[at::usedMb] = figures.usedMb;
    extras[at::limitMb] = figures.limitMb;
    extras[at::freedMb] = figures.freedMb;
    extras[at::acksReceived] = perf.recovery.acks.good;
    extras[at::hoursLeftTenths] = figures.hoursLeftTenths;
    extras[at::unconfirmedTakeMb] = figures.unconfirmedTakeMb;
    extras[at::daysToFirstOrphanTenths] = figures.daysToFirstOrphanTenths;
    extras[at::soonOrphanedMb] = figures.soonOrphanedMb;
}

void putGaps(const MinusGapLog::Report& report, Extras& extras) {
    extras[at::gapFrontier] = report.frontier;
    extras[at::gapsListed] = report.listedCount;
    for (std::size_t gap = 0; gap < report.listedCount; ++gap) {
        extras[at::firstListedGap + 2 * gap] = report.listed[gap].from;
        extras[at::firstListedGap + 2 * gap + 1] = report.listed[gap].length();
    }
    extras[at::furtherGaps] = report.furtherCount;
    extras[at::furtherGapFrames] = report.furtherFrames;
    extras[at::furtherGapsFrom] = report.furtherSpan.from;
    extras[at::furtherGapsTo] = report.furtherSpan.to;
}

void putMemory(const zv_perf& perf, Extras& extras) {
    zv_mem_stat memory;
    zv_pmem_stat(perf.memory.get(), memory);
    extras[at::substitutions] = memory.substitutions;
    extras[at::substitutedMs] = wholeMs(perf, memory.filledFrames);
    extras[at::gapsWithoutMemory] = memory.holes;
    extras[at::untrustedMs] = wholeMs(perf, memory.untrustedFrames);
    extras[at::memoryRefusals] = memory.untrustedStops;
}

void putReception(const zv_perf& perf, Extras& extras) {
    const MinusReception& reception = perf.reception;
    extras[at::clickDictionary] = reception.clickDictionary.dictionary.value_or(0);
    extras[at::clickSoundsReady] = zv_ckz_dec_have(reception.clickDictionary);
    extras[at::highestLevelUs] = reception.levels.highest ? wholeUs(perf, *reception.levels.highest) : kNoLevel;
    extras[at::lowestLevelUs] = reception.levels.lowest ? wholeUs(perf, *reception.levels.lowest) : kNoLevel;
}

} // namespace

void sendStatFrame(zv_perf& perf) {
    ProducerLink& link = perf.link;
    Extras extras{};
    putInput(perf, extras);
    putBlackbox(perf, extras);
    putGaps(perf.playback.gaps.takeReport(), extras);
    putMemory(perf, extras);
    putReception(perf, extras);
    zv_nd_fill(link.diagnostics, link.now, extras, zv_tr_backlog(link.transport));

    const bool withRetention = link.producerHas(ZV_CAP_BB) && perf.take.hasBlackbox;
    const auto sent = std::span(extras).first(withRetention ? at::kExtras : at::kExtrasWithoutRetention);
    link.send(kClassService,
              [&](ByteSpan out, std::uint32_t seq) { return zv_enc_stat_x(out, seq, standardValues(perf), sent); });
}

} // namespace zv::core
