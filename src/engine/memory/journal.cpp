#include "engine/memory/journal.h"

#include "engine/util/format.h"

#include <array>
#include <cinttypes>
#include <utility>

namespace zv::memory {
namespace {

constexpr double kStandingLineSeconds = 0.25;
constexpr double kMebibyte = 1 << 20;

const char* nameOf(LockPhase phase) {
    constexpr std::array kNames = {"нет-прохода", "ПОИСК", "ЗАХВАТ", "ПОТЕРЯ"};
    return kNames[static_cast<std::size_t>(phase)];
}

const char* nameOf(ZeroReason reason) {
    constexpr std::array kNames = {"—",           "нет-прохода", "поиск",   "мало-живого",    "нет-памяти", "тишина",
                                   "мера",        "быстр-c_s",   "lag-tol", "сдвиг-не-подтв", "ждёт-подтв", "сторож",
                                   "сдвиг-не-ед", "перезахват",  "потеря",  "мало-шагов"};
    return kNames[static_cast<std::size_t>(reason)];
}

const char* nameOf(zv_mem_ev::Reason reason) {
    constexpr std::array kNames = {"?", "нет-захвата", "уровень-0", "не-покрыто", "не-свежо", "стоп", "недостоверно"};
    return kNames[static_cast<std::size_t>(reason)];
}

std::int64_t orZero(std::int64_t value) {
    return value == kNone ? 0 : value;
}

std::uint64_t driftCuts(const zv_mem_stat& figures) {
    return figures.seamsCut - std::min(figures.seamsCut, figures.lineageCuts + figures.tailCuts);
}

} // namespace

void Journal::reportJump(Index jump) {
    const PassTail tail = zv_ml_get(lock_).tail;
    if (!tail.held) return;
    zv_logf(log_,
            "ЗАХВАТ прыжок: хвост прохода — память годна до idx %" PRId64 " (прыжок %" PRId64
            ", звук подтверждал до %" PRId64 "), уровень %d, lag %" PRId64,
            tail.validUntil, jump, tail.confirmedUntil, tail.level, tail.lag);
}

void Journal::reportStop(Index receivedUpTo) {
    const PassTail tail = zv_ml_get(lock_).tail;
    if (tail.level == 0 || std::exchange(stopReported_, tail.validUntil) == tail.validUntil) return;
    zv_logf(log_,
            "ЗАХВАТ стоп: хвост прохода — память годна до idx %" PRId64 " (приход минуса на стопе %" PRId64
            ", звук подтверждал до %" PRId64 "), уровень %d, lag %" PRId64,
            tail.validUntil, receivedUpTo, tail.confirmedUntil, tail.level, tail.lag);
}

void Journal::reportNews() {
    reportGuard();
    reportCopyBack(zv_mem_stat_get(store_));
    reportStanding();
    for (zv_mem_ev event; zv_mem_ev_pop(store_, event);) {
        reportEvent(event);
        reportCuts(event);
        zv_logf(log_, "ЗАХВАТ при дыре idx %" PRId64 ": %s", event.gapStart, ml_snap().c_str());
    }
}

void Journal::reportGuard() {
    if (!zv_mem_fused(store_) || std::exchange(guardReported_, true)) return;
    zv_logf(
        log_,
        "ПАМЯТЬ минуса: ПРЕДОХРАНИТЕЛЬ — ОЗУ процессу осталось меньше запаса, память больше не растёт (страниц %" PRIu64
        "), новое пишется на место самого старого (R1004)",
        zv_mem_pages_now(store_));
}

void Journal::reportCopyBack(const zv_mem_stat& figures) {
    const std::int64_t frames =
        signedDistance(figures.copiedBackFrames, std::exchange(copiedBack_, figures.copiedBackFrames));
    if (frames <= 0) return;
    zv_logf(log_,
            "ПАМЯТЬ буфер прохода: отрезок подтверждён звуком — начало прохода уложено на плёнку: %" PRId64
            " кадров (%.2f с), в буфере %.1f МБ",
            frames, seconds(frames), static_cast<double>(figures.bufferBytes) / kMebibyte);
}

void Journal::reportStanding() {
    const zv_ml_state state = zv_ml_get(lock_);
    const std::optional<Standing> previous =
        std::exchange(standing_, Standing{state.phase, state.level > 0, state.lag});
    if (previous == standing_) return;
    if (!previous && state.hopIndex == 0) {
        standing_.reset(); // Nothing has been heard yet.
        return;
    }

    const Ticks now = zv_now();
    if (standingLineTime_ != 0 && ticksToSeconds(now - standingLineTime_) < kStandingLineSeconds) {
        ++standingsSuppressed_;
        return;
    }
    standingLineTime_ = now;
    if (const unsigned suppressed = std::exchange(standingsSuppressed_, 0))
        zv_logf(log_, "ЗАХВАТ: подавлено переходов %u (дребезг чаще 4 раз в секунду)", suppressed);
    zv_logf(log_, "ЗАХВАТ: %s → %s, уровень %s, idx %" PRId64 "; %s", previous ? nameOf(previous->phase) : "—",
            nameOf(state.phase), state.level > 0 ? "≥1" : "0", state.hopIndex, ml_snap().c_str());
}

void Journal::reportEvent(const zv_mem_ev& event) {
    if (event.kind == zv_mem_ev::Kind::noMemory) {
        zv_logf(log_, "ПАМЯТЬ без памяти: idx %" PRId64 ", дыра %" PRId64 " (%.3f с), причина %s", event.gapStart,
                event.gapFrames, seconds(event.gapFrames), nameOf(event.reason));
        return;
    }
    zv_logf(log_,
            "ПАМЯТЬ подстановка: idx %" PRId64 ", место %" PRId64 ", дыра %" PRId64 ", из памяти %" PRId64
            " (%.3f с), уровень %d, conf %.2f, конец %d, стык вход %.2f, выход %.2f",
            event.gapStart, event.place, event.gapFrames, event.filledFrames, seconds(event.filledFrames), event.level,
            event.correlation, static_cast<int>(event.end), event.entryRatio, event.exitRatio);
    const auto [low, lowMiddle, highMiddle, high] = event.gainsDb;
    zv_logf(log_,
            "ПАМЯТЬ подгонка: idx %" PRId64 ", вид %d, усиление %+.1f/%+.1f/%+.1f/%+.1f дБ (полосы до 250, 250–1000, "
            "1000–4000, от 4000 Гц)",
            event.gapStart, static_cast<int>(event.gainKind), low, lowMiddle, highMiddle, high);
}

void Journal::reportCuts(const zv_mem_ev& event) {
    const zv_mem_stat now = zv_mem_stat_get(store_);
    const zv_mem_stat& last = atLastCut_;
    if (event.end == zv_mem_ev::End::liveReturned && now.seamsCut == last.seamsCut && now.reEntries == last.reEntries)
        return;
    zv_logf(log_,
            "ПАМЯТЬ обрыв покрытия: idx %" PRId64 ", стыков-обрывов +%" PRIu64 " (родословная +%" PRIu64
            ", нет хвоста +%" PRIu64 ", сдвиг +%" PRIu64 "), повторных входов в дыре +%" PRIu64
            "; всего: обрывов %" PRIu64 " (seams_cut; lin_cut %" PRIu64 ", нет хвоста %" PRIu64 ", сдвиг %" PRIu64
            "), стыков кроссфейдом %" PRIu64 ", отказов родословной %" PRIu64 ", повторных входов %" PRIu64
            ", концов покрытия %" PRIu64,
            event.gapStart, now.seamsCut - last.seamsCut, now.lineageCuts - last.lineageCuts,
            now.tailCuts - last.tailCuts, driftCuts(now) - std::min(driftCuts(now), driftCuts(last)),
            now.reEntries - last.reEntries, now.seamsCut, now.lineageCuts, now.tailCuts, driftCuts(now),
            now.seamsCrossfaded, now.lineageRefusals, now.reEntries, now.coverageEnds);
    atLastCut_ = now;
}

std::string Journal::ml_snap() const {
    const zv_ml_state state = zv_ml_get(lock_);
    const zv_ml_diag details = zv_ml_diag_get(lock_);
    const BandMeasures& bands = details.bands;
    return formatted(
        "захват %s ур %d (сырое %d, ноль: %s), lag %" PRId64 ", wlag %" PRId64
        ", conf %.2f, с захвата %.2f с, сдвиг %s, c_w %.2f c_s %.2f γ %.2f A %.2f B %.2f полосы %.2f/%.2f r %.2f, "
        "шагов %d, звук %.0f дБ, шир. пик %.2f/%.2f (%s, сдвиг %" PRId64 "), перезахв %" PRIu64,
        nameOf(state.phase), state.level, details.rawLevel,
        nameOf(state.level > 0 ? ZeroReason::none : details.zeroReason), orZero(state.lag), orZero(state.passLag),
        state.correlation, state.phase == LockPhase::lock ? seconds(state.hopIndex - details.lockIndex) : 0,
        details.shiftConfirmed ? "подтв" : "нет", details.correlation, details.shortCorrelation, bands.coherence,
        bands.weighted.ofMemory, bands.weighted.ofLive, bands.weighted.bandMax, bands.weighted.bandMin, bands.shape,
        bands.hops, bands.liveLevelDb, details.recheck.height, details.recheck.second,
        details.lagUnique ? "ед" : "не-ед", details.recheck.shift, details.relocks);
}

} // namespace zv::memory
