#include "engine/session/core/input_watch.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <algorithm>

namespace zv::core {

ZV_ROUND_CODE void watchForSilence(zv_perf& perf) {
    InputWatch& watch = perf.inputWatch;
    const std::uint64_t run = perf.capture.zeroRunFrames;
    const auto threshold = saturatingRound<std::uint64_t>(watch.silenceThresholdSeconds * perf.format.rate);

    if (!watch.silent && threshold != 0 && run >= threshold) {
        watch.silent = true;
        ++watch.alarms;
        zv_logf(perf.log,
                "!!! ВХОД МОЛЧИТ: на входе карты цифровые нули уже %.1f с при идущем IO — нет доступа к микрофону? "
                "не тот канал? гейн в нуле? (продюсеру ушёл флаг)",
                perf.format.seconds(run));
    } else if (watch.silent && run < watch.silentFrames) {
        watch.silent = false;
        watch.earlierSilenceSeconds += perf.format.seconds(watch.silentFrames);
        zv_logf(perf.log, "вход снова есть (молчал ≈ %.1f с)", perf.format.seconds(watch.silentFrames));
    }
    watch.silentFrames = watch.silent ? run : 0;
}

ZV_ROUND_CODE void reportMutes(zv_perf& perf) {
    const MuteLog& mutes = perf.capture.mutes;
    const auto report = [&](CardFrame start, std::optional<CardFrame> end) {
        if (!perf.session.anchor.live) return;
        perf.control.reportMute(perf.session.id, takeTagOf(perf, start),
                                end ? takeTagOf(perf, *end) : MuteTable::kOpenEnd);
    };

    // The open one is read first: if it closes meanwhile, it is among the finished ones and not reported as open.
    CardFrame openSince = mutes.openSince.load(std::memory_order_acquire);
    const std::uint64_t count = mutes.finished.count();
    std::uint64_t& next = perf.inputWatch.mutesReported;
    for (next = std::max(next, count - std::min(count, SkipEvents::kCapacity)); next < count; ++next) {
        const zv_range interval = mutes.finished.at(next);
        report(static_cast<CardFrame>(interval.from), static_cast<CardFrame>(interval.to));
        if (static_cast<CardFrame>(interval.from) == openSince) openSince = MuteLog::kNone;
    }
    if (openSince != MuteLog::kNone) report(openSince, std::nullopt);
}

ZV_ROUND_CODE bool isMicrophoneClosed(const zv_perf& perf) {
    return !perf.control.realtime().isOn(Param::mic) || perf.capture.mutes.openSince != MuteLog::kNone;
}

ZV_ROUND_CODE std::int64_t openMuteFrames(const zv_perf& perf) {
    const CardFrame since = perf.capture.mutes.openSince;
    if (since == MuteLog::kNone) return 0;
    return std::max<std::int64_t>(0, static_cast<CardFrame>(perf.take.captureNext) - since);
}

} // namespace zv::core
