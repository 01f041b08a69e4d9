#pragma once

/// Four floats side by side in one register, for loops whose lanes the compiler does not find by itself: a sum that
/// must go from line to line in order can still go four frames at once, one frame a lane. Every operation is the
/// one on a single float, lane by lane, so a lane gives the bits that the same float arithmetic alone would.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zv::dsp {

using Quad = float __attribute__((ext_vector_type(4)));
using QuadBits = std::uint32_t __attribute__((ext_vector_type(4)));
using Quads = std::array<Quad, 4>;

inline constexpr std::size_t kQuadLanes = 4;

[[nodiscard]] inline Quad loadQuad(const float* from) noexcept {
    Quad quad;
    std::memcpy(&quad, from, sizeof quad);
    return quad;
}

inline void storeQuad(float* to, Quad quad) noexcept {
    std::memcpy(to, &quad, sizeof quad);
}

/// The four samples from `first`, with zeros past the end of `samples`.
[[nodiscard]] inline Quad quadAt(std::span<const float> samples, std::size_t first) noexcept {
    if (first + kQuadLanes <= samples.size()) return loadQuad(samples.data() + first);
    std::array<float, kQuadLanes> rest{};
    std::memcpy(rest.data(), samples.data() + first, (samples.size() - first) * sizeof(float));
    return loadQuad(rest.data());
}

[[nodiscard]] inline Quad magnitudes(Quad value) noexcept {
    return std::bit_cast<Quad>(std::bit_cast<QuadBits>(value) & 0x7fffffffU);
}

/// `std::max` lane by lane: `b` where `a < b`, else `a`.
[[nodiscard]] inline Quad maxOf(Quad a, Quad b) noexcept {
    const QuadBits takeB = std::bit_cast<QuadBits>(a < b);
    return std::bit_cast<Quad>((std::bit_cast<QuadBits>(b) & takeB) | (std::bit_cast<QuadBits>(a) & ~takeB));
}

/// What `flushedWithoutBranch` gives each lane.
[[nodiscard]] inline Quad flushedWithoutBranch(Quad value) noexcept {
    const QuadBits keep = ~std::bit_cast<QuadBits>(magnitudes(value) < 1e-20F);
    return std::bit_cast<Quad>(std::bit_cast<QuadBits>(value) & keep);
}

/// Rows become columns: lane `j` of quad `i` is lane `i` of `rows[j]`.
[[nodiscard]] inline Quads transposed(const Quads& rows) noexcept {
    const Quad firstHalves01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const Quad secondHalves01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const Quad firstHalves23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const Quad secondHalves23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    return {__builtin_shufflevector(firstHalves01, firstHalves23, 0, 1, 4, 5),
            __builtin_shufflevector(firstHalves01, firstHalves23, 2, 3, 6, 7),
            __builtin_shufflevector(secondHalves01, secondHalves23, 0, 1, 4, 5),
            __builtin_shufflevector(secondHalves01, secondHalves23, 2, 3, 6, 7)};
}

} // namespace zv::dsp
