#pragma once

/// What the two source files of the UDP controller share.

#include "engine/udp/udp_controller.h"

#include <cstdint>

namespace zv::udp_controller {

/// The keys of the run's `ReadySet`.
constexpr unsigned kLegSocket = 0;
constexpr unsigned kAddressNotices = 1;

/// Watches the leg's socket, which a rebind replaces.
inline void watchLeg(zv_xu::Run& run) {
    run.ready.watch(kLegSocket, run.leg.socket.get());
}

/// Logs a line under the controller's tag.
[[gnu::format(printf, 2, 3)]] void say(const zv_xu& xu, const char* format, ...);

/// Sends the answer to liveness question `echo`, or for 0 a question of our own.
void alive(zv_xu& xu, std::uint32_t echo, Ticks now);

/// Ends the live hold and answers how long it lasted, in milliseconds.
double endHold(zv_xu& xu, Ticks now);

/// The clock of the verdict memory.
[[nodiscard]] std::int64_t wallSeconds();

} // namespace zv::udp_controller
