#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace zv {

/// Whether every sample is zero, of either sign. It looks at each sample without a branch, so that the compiler
/// takes several at once: a silent block, the common case, costs a fraction of a loop that stops at the first sound.
[[nodiscard]] inline bool isSilent(std::span<const float> samples) noexcept {
    std::uint32_t bits = 0;
    for (const float sample : samples) bits |= std::bit_cast<std::uint32_t>(sample) << 1;
    return bits == 0;
}

} // namespace zv
