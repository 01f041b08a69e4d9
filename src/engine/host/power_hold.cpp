#include "engine/host/power_hold.h"

#include "engine/util/format.h"

namespace zv {

int zv_power_hold(zv_power& hold, const std::string& name) {
    const std::string reason = name.empty() ? "ZOLVANE: сессия" : name;
    hold = {.display = os::inhibitScreenSaver(reason), .system = os::inhibitIdleSleep(reason)};
    return hold.display && hold.system ? 0 : -1;
}

void zv_power_release(zv_power& hold) {
    hold = {};
}

void zv_power_on(zv_power& hold, zv_log* log, const std::string& role) {
    if (zv_power_hold(hold, formatted("ZOLVANE %s: идёт сессия записи", role.c_str())) == 0) {
        zv_logf(
            log,
            "дисплей и система не уснут от бездействия, пока работает %s (IOPMAssertion; закрытую крышку и ручное гашение это не отменяет)",
            role.c_str());
    } else {
        zv_logf(log,
                "ВНИМАНИЕ: удержание дисплея/системы взялось не полностью (%d из 3) — при погасшем дисплее IO встанет",
                static_cast<int>(hold.held()));
    }
}

void zv_power_off(zv_power& hold, zv_log* log) {
    if (hold.held() == 0) return;
    zv_power_release(hold);
    zv_logf(log, "удержание дисплея/системы снято");
}

PowerState zv_power_state() {
    return {.lidClosed = os::isLidClosed(), .displayAsleep = os::isScreenAsleep()};
}

} // namespace zv
