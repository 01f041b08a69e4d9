#include "engine/link/stall_watch.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr double kStallSeconds = 3;
constexpr double kLimitWithUdpSeconds = 30;

} // namespace

ZV_SESSION_ROUND_CODE double zv_net_ux_limit(bool udp_live, double limit_s) {
    return udp_live && limit_s > 0 ? std::max(limit_s, kLimitWithUdpSeconds) : limit_s;
}

ZV_SESSION_ROUND_CODE double zv_net_ux_idle_s(const zv_xc& xc, Ticks udp_rx, Ticks now) {
    return ticksToSeconds(ticksSince(std::max(xc.t_rx, udp_rx), now));
}

StallEvent zv_net_watch_s(zv_stall_watch& watch, int alive, double idle_s, double limit_s) {
    if (limit_s <= 0) return StallEvent::none;
    const bool quiet = idle_s > std::min(limit_s, kStallSeconds);
    if (idle_s > limit_s || (quiet && alive == 0)) return StallEvent::giveUp;

    if (quiet) {
        watch.cur_s = idle_s;
        watch.longest_s = std::max(watch.longest_s, idle_s);
    }
    if (std::exchange(watch.stalled, quiet) == quiet) return StallEvent::none;
    if (quiet) {
        ++watch.stalls;
        return StallEvent::began;
    }
    watch.last_s = watch.cur_s;
    return StallEvent::ended;
}

ZV_SESSION_ROUND_CODE StallEvent zv_net_watch_px(zv_stall_watch& watch, const zv_xc& xc, bool udp_live, Ticks udp_rx,
                                                 Ticks now, int alive, double limit_s) {
    return zv_net_watch_s(watch, alive, zv_net_ux_idle_s(xc, udp_rx, now), zv_net_ux_limit(udp_live, limit_s));
}

} // namespace zv
