#pragma once

/// Tells a link that has gone quiet for a while from one that is dead. One watch for each connection.

#include "engine/link/connection.h"

#include <cstdint>

namespace zv {

struct zv_stall_watch {
    bool stalled = false;
    double cur_s = 0;  ///< Length of the current stall.
    double last_s = 0; ///< Length of the stall that ended last.
    double longest_s = 0;
    std::uint32_t stalls = 0;
};

enum class StallEvent { none = 0, began = 1, ended = 2, giveUp = 3 };

/// The silence after which the link is given up; longer while live audio runs on the UDP leg.
[[nodiscard]] double zv_net_ux_limit(bool udp_live, double limit_s);

/// Seconds since the connection or the UDP leg last received anything.
[[nodiscard]] double zv_net_ux_idle_s(const zv_xc& xc, Ticks udp_rx, Ticks now);

/// One step of the watch. `alive` is the answer of zv_xc_alive; a limit of 0 switches the watch off.
StallEvent zv_net_watch_s(zv_stall_watch& watch, int alive, double idle_s, double limit_s);
StallEvent zv_net_watch_px(zv_stall_watch& watch, const zv_xc& xc, bool udp_live, Ticks udp_rx, Ticks now, int alive,
                           double limit_s);

} // namespace zv
