#include "engine/host/io_watchdog.h"

#include "engine/util/cycle_code.h"

namespace zv {

void zv_iowd_init(zv_iowd& watchdog, std::uint64_t cycles, double thresholdSeconds, double nowSeconds) noexcept {
    watchdog = {
        .thresholdSeconds = thresholdSeconds, .startedAt = nowSeconds, .lastProgressAt = nowSeconds, .cycles = cycles};
}

ZV_SESSION_ROUND_CODE IoNews zv_iowd_step(zv_iowd& watchdog, std::uint64_t cycles, double nowSeconds) noexcept {
    const double stillSeconds = nowSeconds - watchdog.lastProgressAt;
    if (cycles == watchdog.cycles) {
        if (watchdog.stalled || stillSeconds <= watchdog.thresholdSeconds) return IoNews::none;
        watchdog.stalled = true;
        return watchdog.hasMoved ? IoNews::stalled : IoNews::neverRan;
    }
    watchdog.cycles = cycles;
    watchdog.hasMoved = true;
    watchdog.lastProgressAt = nowSeconds;
    if (!watchdog.stalled) return IoNews::none;
    watchdog.stalled = false;
    watchdog.lastStallSeconds = stillSeconds;
    return IoNews::resumed;
}

int zv_iowd_log(const zv_iowd& watchdog, IoNews news, zv_log* log, const std::string& tag) {
    if (news == IoNews::none) return -1;
    if (news == IoNews::resumed) {
        zv_logf(log, "%s: IO снова идёт (стоял ≈ %.1f с)", tag.c_str(), watchdog.lastStallSeconds);
        return 0;
    }
    zv_logf(log, "!!! %s: %s %.0f с — %s", tag.c_str(),
            news == IoNews::stalled ? "циклы IO стоят уже" : "ни одного цикла IO за", watchdog.thresholdSeconds,
            likelyStallCause(zv_power_state()));
    return 1;
}

const char* likelyStallCause(const PowerState& power) noexcept {
    const bool displayAwake = power.displayAsleep == false;
    if (power.lidClosed == true) {
        return displayAwake
                   ? "звук не идёт: крышка закрыта, но внешний дисплей включён — причина, видимо, другая (карта? сон?)"
                   : "звук не идёт: крышка закрыта (дисплей выключен) — откройте крышку";
    }
    if (!power.displayAsleep)
        return "звук не идёт; состояние дисплея неизвестно — возможно, дисплей выключен/крышка закрыта";
    return displayAwake
               ? "звук не идёт, хотя дисплей включён — причина другая (карта отключена/занята? частота? см. лог)"
               : "звук не идёт: дисплей выключен — разбудите экран (клавиша/мышь)";
}

} // namespace zv
