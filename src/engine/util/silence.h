#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace zv {

/// Whether every sample is zero, of either sign. It looks at each sample without a branch, so that the compiler
/// takes several at once: a silent block, the common case, costs a fraction of a loop that stops at the first sound.
/// A sounding block is most often told by its first sample, without the pass.
[[nodiscard]] inline bool isSilent(std::span<const float> samples) noexcept {
    if (!samples.empty() && std::bit_cast<std::uint32_t>(samples.front()) << 1 != 0) return false;
    std::uint32_t bits = 0;
    for (const float sample : samples) bits |= std::bit_cast<std::uint32_t>(sample) << 1;
    return bits == 0;
}

/// Whether every sample is +0, the bits of silence that rounding, scaling and summing zeros give back as they were.
/// Without a branch for each sample, and told by the first sample where it can be, as `isSilent`.
[[nodiscard]] inline bool isPositiveZeros(std::span<const float> samples) noexcept {
    if (!samples.empty() && std::bit_cast<std::uint32_t>(samples.front()) != 0) return false;
    std::uint32_t bits = 0;
    for (const float sample : samples) bits |= std::bit_cast<std::uint32_t>(sample);
    return bits == 0;
}

} // namespace zv
