#pragma once

#include <algorithm>
#include <cstdint>

namespace zv::core {

/// A gain that follows its target without a click: a full swing takes 5 ms, and it lands on the target exactly.
struct Fade {
    float gain = 1;

    static float stepFor(std::uint32_t rate) noexcept { return static_cast<float>(1 / (rate * 0.005)); }

    /// Moves on by one frame and returns the new gain.
    float advance(float target, float step) noexcept {
        return gain = gain < target ? std::min(gain + step, target) : std::max(gain - step, target);
    }

    /// A closed fade gives true silence, whatever the sample.
    [[nodiscard]] float applied(float sample) const noexcept { return gain == 0 ? 0 : gain * sample; }
};

} // namespace zv::core
