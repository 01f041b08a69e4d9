#pragma once

/// Keeps the display and the system from falling asleep while a session runs. Network thread.

#include "engine/util/log.h"
#include "os/desktop/power.h"

#include <memory>
#include <optional>
#include <string>

namespace zv {

inline constexpr unsigned kDisplayHeld = 0x1;
inline constexpr unsigned kSystemHeld = 0x2;

struct zv_power {
    std::unique_ptr<os::Inhibition> display;
    std::unique_ptr<os::Inhibition> system;

    [[nodiscard]] unsigned held() const noexcept { return (display ? kDisplayHeld : 0) | (system ? kSystemHeld : 0); }
};

/// Returns 0 when both were granted, else -1; what was granted is kept. An empty name gives a general one.
int zv_power_hold(zv_power& hold, const std::string& name);
void zv_power_release(zv_power& hold);

/// The same, with a line in the log.
void zv_power_on(zv_power& hold, zv_log* log, const std::string& role);
void zv_power_off(zv_power& hold, zv_log* log);

/// Absent means unknown.
struct PowerState {
    std::optional<bool> lidClosed;
    std::optional<bool> displayAsleep;
};

[[nodiscard]] PowerState zv_power_state();

} // namespace zv
