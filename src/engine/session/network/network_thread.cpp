#include "engine/session/network/network_thread.h"

#include "engine/host/io_watchdog.h"
#include "engine/host/power_hold.h"
#include "engine/session/engine_record.h"
#include "engine/session/network/session_link.h"
#include "engine/util/cycle_code.h"
#include "engine/util/interval.h"

namespace zv::network {
namespace {

constexpr double kIdleStepMs = 5;
constexpr double kIoStallSeconds = 2;
/// In the state that the producer is told: a service is on, and the link runs over Wi-Fi.
constexpr unsigned kAwdlDisturbs = 0x100;

void watchCard(zv_iowd& watchdog, zv_perf& perf, Ticks now) {
    const IoNews news = zv_iowd_step(watchdog, perf.take.ioCycles, ticksToSeconds(now));
    if (news == IoNews::none) return;
    perf.take.setTrouble(trouble::kIoStalled, zv_iowd_log(watchdog, news, perf.log, "карта исполнителя") == 1);
}

void reportPeerServices(zv_pc& engine) {
    const unsigned state = zv_aw_watch_flags(engine.peerServices.get());
    if (state == 0) return;
    const unsigned services = state & kAwServices;
    engine.perf->control.reportAwdl(services != 0 && (state & kAwRouteIsWifi) ? services | kAwdlDisturbs : 0);
}

void serveSession(zv_pc& engine, SessionOrder order, const std::stop_token& stop) {
    zv_perf& perf = *engine.perf;
    const std::uint32_t generation = order.generation;
    const auto link = std::make_unique<SessionLink>(engine, std::move(order));
    zv_power power;
    zv_power_on(power, perf.log, "performer");
    zv_iowd watchdog;
    zv_iowd_init(watchdog, perf.take.ioCycles, kIoStallSeconds, ticksToSeconds(zv_now()));

    // The time at the end of one round is the time at which the next begins.
    Ticks now = zv_now();
    for (Interval snapshots(SnapshotBoard::kPeriodSeconds);
         engine.desk.isAttached(generation) && !stop.stop_requested();) {
        link->step(now);
        now = zv_now();
        watchCard(watchdog, perf, now);
        if (!snapshots.isDue(now)) continue;
        engine.board.publish(engine, link->report(), now);
        reportPeerServices(engine);
    }

    // Before the BYE goes: what the card captures from then on is no longer the producer's.
    zv_perf_leave(perf, zv_now());
    const bool saidBye = link->end();
    zv_power_off(power, perf.log);
    // The next session's watchdog starts afresh, and would never clear this one's alarm.
    perf.take.setTrouble(trouble::kIoStalled, false);
    perf.control.onSessionLeft();
    if (stop.stop_requested()) return;
    if (saidBye) zv_perf_disconnected(perf, zv_now(), "сессия ушла из ядра (R657), свой звук идёт");
    zv_logf(perf.log, "сессии нет (R657): карта, свой монитор, эффекты и метры идут без неё");
    engine.board.publish(engine, {}, zv_now());
}

} // namespace

ZV_ROUND_CODE void runNetworkThread(zv_pc& engine, const std::stop_token& stop) {
    for (Interval snapshots(SnapshotBoard::kPeriodSeconds); !stop.stop_requested();) {
        if (auto order = engine.desk.takeSession()) {
            serveSession(engine, std::move(*order), stop);
            continue;
        }
        const Ticks now = zv_now();
        zv_perf_poll(*engine.perf, now);
        if (snapshots.isDue(now)) engine.board.publish(engine, {}, now);
        zv_sleep_ms(kIdleStepMs);
    }
    engine.board.publish(engine, {}, zv_now());
    engine.networkEnded = true;
}

} // namespace zv::network
