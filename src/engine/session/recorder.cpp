#include "engine/session/recorder.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"
#include "engine/util/interval.h"
#include "engine/util/saturate.h"

#include <array>
#include <ctime>

namespace zv {
namespace {

using blackbox::kDaySeconds;

constexpr double kGigabyte = 1e9;
constexpr double kTurnMs = 20;
constexpr double kPauseAfterErrorMs = 500;
constexpr double kSidecarSeconds = 10;

std::string takeBaseName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> name{};
    std::strftime(name.data(), name.size(), "take-%Y%m%d-%H%M%S", &local);
    return name.data();
}

} // namespace

Recorder::Recorder(const zv_pc_cfg& config, const blackbox::FolderChoice& folders, zv_perf& perf) : perf_(perf) {
    const double now = ticksToSeconds(zv_now());
    zv_bb_init(box_, perf.take, folders.folder, takeBaseName(), config.log);
    addFolders(config, folders);
    box_.settings.diskAlarms = true;
    zv_bb_disk_tick(box_, now);
    applyLimits(config);
    zv_bb_scan(box_);
    zv_bb_ret_tick(box_, now);

    const BlackboxFigures& figures = perf.take.figures;
    zv_logf(config.log,
            "чёрный ящик: сегмент ≤ %.0f мин и с каждой новой сессии; удаляется только то, что producer подтвердил "
            "целиком; предел %.0f ГБ (сейчас %.2f ГБ)%s",
            config.bb_seg_min, static_cast<double>(figures.limitMb) / 1000, static_cast<double>(figures.usedMb) / 1000,
            config.bb_trim_off ? "; ужатие до остатков ВЫКЛ (--bb-trim off)"
                               : "; сегмент с неподтверждёнными отрезками ужимается до них ± 0,5 с (R93)");
    offerResend(config);
    offerInventory(config);
}

void Recorder::addFolders(const zv_pc_cfg& config, const blackbox::FolderChoice& folders) {
    for (const std::string& old : folders.old) zv_bb_add_old_dir(box_, old);
    if (!folders.away.empty()) zv_bb_set_away(box_, folders.away);
    if (!config.bb_dir.empty()) return;
    for (const std::string_view previous : splitAt('\n', config.bb_prev_dirs))
        zv_bb_add_prev_dir(box_, std::string(previous));
    if (folders.folder == config.bb_pick_dir) zv_bb_set_fallback(box_, zv_bb_default_dirs().current);
}

void Recorder::applyLimits(const zv_pc_cfg& config) {
    blackbox::Settings& settings = box_.settings;
    settings.automaticLimit = config.bb_limit_gb < 0;
    if (config.bb_limit_gb > 0) settings.limitBytes = saturatingCast<std::uint64_t>(config.bb_limit_gb * kGigabyte);
    if (config.bb_ring_gb >= 0) settings.ringBytes = saturatingCast<std::uint64_t>(config.bb_ring_gb * kGigabyte);
    if (config.bb_take_days > 0) settings.takeKeepSeconds = config.bb_take_days * kDaySeconds;
    settings.sessionlessSeconds = config.bb_orphan_days * kDaySeconds;
    settings.segmentFrames = saturatingRound<std::uint64_t>(config.bb_seg_min * 60 * perf_.format.rate);
    settings.floorOn = !config.bb_floor_off;
    settings.trimOff = config.bb_trim_off;
}

void Recorder::offerResend(const zv_pc_cfg& config) {
    if (!config.rs_off) perf_.resendQueue = zv_rsv_new();
    if (!perf_.resendQueue) {
        zv_logf(config.log, "досылка из чёрного ящика: ВЫКЛ%s", config.rs_off ? " (--bb-resend off)" : " (нет памяти)");
        return;
    }
    double& pace = perf_.resendQueue->pacing.rateFactor;
    if (config.rs_rate < 0) {
        pace = 0;
        zv_logf(config.log,
                "досылка из чёрного ящика (R167): по запросу producer, классом О ниже живого, темп без предела (ТЕСТ)");
        return;
    }
    pace = config.rs_rate > 0 ? config.rs_rate : 1;
    zv_logf(config.log,
            "досылка из чёрного ящика (R167): по запросу producer, классом О ниже живого, темп ≤ %.2f × живого "
            "(%.0f КБ/с), на UDP с лестницей — %.1f × живого, пока живому не тесно (очередь растёт — ждёт), "
            "пауза %.1f с после выброса TAKE по сроку (R831; на TCP — 2 с)",
            pace, pace * kBytesPerAudioFrame * perf_.format.rate / 1024, 1.0, 0.2);
}

void Recorder::offerInventory(const zv_pc_cfg& config) {
    if (!config.bi_off) perf_.inventoryQueue = zv_binv_tx_new();
    if (!perf_.inventoryQueue) {
        zv_logf(config.log, "опись ящика: ВЫКЛ%s", config.bi_off ? " (--bb-inventory off)" : " (нет памяти)");
        return;
    }
    zv_logf(config.log,
            "опись ящика (R175): при связи и раз в %.0f с шлю продюсеру неподтверждённое закрытых сессий "
            "(хэши по отрезкам), классом О ниже живого и досылки; он сверит с дублями Logic и подтвердит целые",
            zv_binv_tx::kPassPeriodSeconds);
}

void Recorder::start(std::function<void(Ticks now)> sideJob) {
    // The turn's last write is made by its own thread right after the step, and the next step takes its answer.
    const auto step = [this] {
        if (zv_bb_step(box_, LastWrite::handedOver) < 0) zv_sleep_ms(kPauseAfterErrorMs);
    };
    const auto rest = [this, sideJob = std::move(sideJob), sidecar = Interval(kSidecarSeconds)]() mutable {
        // One reading of the clock a turn, after the write, which may have blocked.
        const Ticks now = zv_now();
        sideJob(now);
        runChores(ticksToSeconds(now));
        if (sidecar.isDue(now)) zv_bb_write_json(box_);
        zv_bb_rest(box_, kTurnMs);
    };
    turns_.emplace(box_.calls, step, std::move(rest));
    turns_->start();
}

ZV_TURN_CODE void Recorder::runChores(double now) {
    zv_bb_disk_tick(box_, now);
    zv_bb_away_tick(box_, now);
    zv_bb_ret_tick(box_, now);
    zv_bb_inv_step(box_, perf_.inventoryQueue.get(), now);
    if (perf_.resendQueue) zv_bb_resend_serve(box_, *perf_.resendQueue, now);
}

void Recorder::close() {
    turns_.reset();
    zv_bb_close(box_);
}

} // namespace zv
