#pragma once

/// Notices that the audio callback has stopped being called, and logs the likely cause. Network thread.

#include "engine/host/power_hold.h"
#include "engine/util/log.h"

#include <cstdint>
#include <string>

namespace zv {

struct zv_iowd {
    double thresholdSeconds = 0;
    double startedAt = 0;
    double lastProgressAt = 0;
    std::uint64_t cycles = 0;
    bool hasMoved = false;
    bool stalled = false;
    double lastStallSeconds = 0;
};

/// Each change is reported once.
enum class IoNews { none = 0, stalled = 1, resumed = 2, neverRan = 3 };

void zv_iowd_init(zv_iowd& watchdog, std::uint64_t cycles, double thresholdSeconds, double nowSeconds) noexcept;
IoNews zv_iowd_step(zv_iowd& watchdog, std::uint64_t cycles, double nowSeconds) noexcept;

/// Returns 1 after a line about a stall, 0 after one about its end, -1 when there was nothing to say.
int zv_iowd_log(const zv_iowd& watchdog, IoNews news, zv_log* log, const std::string& tag);

[[nodiscard]] const char* likelyStallCause(const PowerState& power) noexcept;

} // namespace zv
