#pragma once

#include "base/audio/audio_device.h"

#include <functional>
#include <optional>

namespace zv {

/// Where device lists come from. Main thread.
class ZVAudioDeviceSource {
public:
    virtual ~ZVAudioDeviceSource() = default;

    /// The devices present now.
    [[nodiscard]] virtual AudioDevices devices() const = 0;

    /// The system's default input or output device.
    [[nodiscard]] virtual std::optional<QString> defaultUID(bool input) const = 0;

    /// Runs after the list or a default has changed.
    std::function<void()> onChange;

protected:
    void reportChange() const {
        // A copy, since the callback may replace itself.
        if (const auto callback = onChange) callback();
    }
};

} // namespace zv
