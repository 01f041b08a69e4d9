#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv {

/// Samples in one frame: left, then right.
inline constexpr std::size_t kStereo = 2;

/// A ring of stereo frames addressed by absolute frame index; index i lives in slot `i & mask`.
/// It has no lock: its owner publishes how far it has written. Samples are interleaved everywhere.
struct zv_fring {
    std::vector<float> samples;
    std::uint64_t size = 0; ///< In frames; a power of two.
    std::uint64_t mask = 0;

    [[nodiscard]] std::span<float, kStereo> frame(std::uint64_t index) noexcept {
        return std::span<float, kStereo>(samples.data() + (index & mask) * kStereo, kStereo);
    }
    [[nodiscard]] std::span<const float, kStereo> frame(std::uint64_t index) const noexcept {
        return std::span<const float, kStereo>(samples.data() + (index & mask) * kStereo, kStereo);
    }
};

/// Fills the ring with silence. Returns 0, or -1 when memory is short.
int zv_fring_alloc(zv_fring& ring, std::uint64_t frames) noexcept;
void zv_fring_free(zv_fring& ring) noexcept;
void zv_fring_write(zv_fring& ring, std::uint64_t index, std::span<const float> samples) noexcept;
void zv_fring_read(const zv_fring& ring, std::uint64_t index, std::span<float> samples) noexcept;
/// Writes silence; touches each slot at most once, however long the range.
void zv_fring_zero(zv_fring& ring, std::uint64_t index, std::uint64_t frames) noexcept;

} // namespace zv
