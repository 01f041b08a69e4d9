#pragma once

/// Sleep and the screen, through logind and org.freedesktop.ScreenSaver. Any thread.
/// Each call waits for the bus, for two seconds at the worst.

#include <memory>
#include <optional>
#include <string>

namespace zv::os {

/// Holds something off for as long as it lives.
class Inhibition {
public:
    virtual ~Inhibition() = default;
};

/// Null when there is no bus, or it refuses. Neither stands in the way of a user who asks for sleep.
[[nodiscard]] std::unique_ptr<Inhibition> inhibitIdleSleep(const std::string& reason);
[[nodiscard]] std::unique_ptr<Inhibition> inhibitScreenSaver(const std::string& reason);

/// Nothing when unknown.
[[nodiscard]] std::optional<bool> isLidClosed();
[[nodiscard]] std::optional<bool> isScreenAsleep();

} // namespace zv::os
