#pragma once

/// Decibels of levels and gains of decibels, four at a time, for the compressor's gain computer, which needs both for
/// every frame while it compresses: `20 log10` and `10^(dB / 20)` worked out in float arithmetic, a few floats from
/// the exact values (the tests hold them to it), without a call into the maths library for each. A lane gives the
/// same bits whichever lane it is and whatever the other lanes hold, so that a frame compressed alone and a frame
/// compressed among three others come out alike. Called on the card's thread, from the mix.

#include "engine/dsp/effects/quad.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zv::dsp {

namespace decibels_detail {

using QuadInts = std::int32_t __attribute__((ext_vector_type(4)));

/// Whether any lane of a comparison's result is set.
[[nodiscard]] inline bool anyOf(QuadInts lanes) noexcept {
    return (lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0;
}

[[nodiscard]] inline Quad chosen(QuadInts where, Quad yes, Quad no) noexcept {
    const auto mask = std::bit_cast<QuadBits>(where);
    return std::bit_cast<Quad>((std::bit_cast<QuadBits>(yes) & mask) | (std::bit_cast<QuadBits>(no) & ~mask));
}

} // namespace decibels_detail

/// `20 log10` of each lane. A lane that is not a finite float above 0 of the normal range gets what the maths
/// library gives.
[[nodiscard]] inline Quad decibelsOf(Quad levels) noexcept {
    using decibels_detail::QuadInts;
    constexpr std::uint32_t kSmallestNormal = 0x0080'0000;
    constexpr std::uint32_t kInfinity = 0x7F80'0000;
    constexpr std::uint32_t kHalfRootTwo = 0x3F35'04F3; // the float below 1/√2
    constexpr float kLn2High = 0x1.62e4p-1F;            // ln 2 in 16 bits, so that a whole exponent times it is exact
    constexpr auto kLn2Low = static_cast<float>(std::numbers::ln2 - 0x1.62e4p-1);
    constexpr auto kDecibelsPerNeper = static_cast<float>(20 / std::numbers::ln10);

    const auto bits = std::bit_cast<QuadBits>(levels);
    // level = 2^exponent × mantissa, the mantissa from 1/√2 to √2.
    const QuadInts exponent = std::bit_cast<QuadInts>(bits - kHalfRootTwo) >> 23;
    const Quad mantissa = std::bit_cast<Quad>(bits - (std::bit_cast<QuadBits>(exponent) << 23));
    // ln(mantissa) = 2 atanh(s), s at most 0.1716: five terms of the series leave 2e-9 of it.
    const Quad s = (mantissa - 1) / (mantissa + 1);
    const Quad s2 = s * s;
    const Quad series = 1 + s2 * (1.0F / 3 + s2 * (1.0F / 5 + s2 * (1.0F / 7 + s2 * (1.0F / 9))));
    const Quad whole = __builtin_convertvector(exponent, Quad);
    const Quad natural = whole * kLn2High + (2 * s * series + whole * kLn2Low);
    Quad decibels = natural * kDecibelsPerNeper;

    const QuadInts unusual = (bits - kSmallestNormal) >= (kInfinity - kSmallestNormal);
    if (decibels_detail::anyOf(unusual)) {
        for (std::size_t i = 0; i < kQuadLanes; ++i) {
            if (unusual[i] != 0) decibels[i] = 20 * std::log10(levels[i]);
        }
    }
    return decibels;
}

/// `10^(dB / 20)` of each lane. Beyond ±600 dB, and for infinities and NaNs, a lane gets what the maths library gives.
[[nodiscard]] inline Quad gainsOf(Quad decibels) noexcept {
    using decibels_detail::QuadInts;
    constexpr auto kOctavesPerDecibel = static_cast<float>(std::numbers::ln10 / std::numbers::ln2 / 20);
    constexpr float kDecibelsPerOctaveHigh = 0x1.816p2F; // 20 log10(2) in 12 bits: an octave count times it is exact
    constexpr auto kDecibelsPerOctaveLow = static_cast<float>(20 * std::numbers::ln2 / std::numbers::ln10 - 0x1.816p2);
    constexpr auto kNepersPerDecibel = static_cast<float>(std::numbers::ln10 / 20);
    constexpr float kLargest = 600;
    // Below 2^22, the sum with 1.5 × 2^23 keeps no bits below the unit: the nearest whole number.
    constexpr float kRounder = 0x1.8p23F;

    const QuadInts unusual = ~((decibels >= -kLargest) & (decibels <= kLargest));
    const Quad usual = decibels_detail::chosen(unusual, Quad(0), decibels);
    // 10^(dB / 20) = 2^octaves × e^y, y at most ln 2 / 2: eight terms of the series leave 5e-9 of it.
    const Quad octaves = (usual * kOctavesPerDecibel + kRounder) - kRounder;
    const Quad rest = (usual - octaves * kDecibelsPerOctaveHigh) - octaves * kDecibelsPerOctaveLow;
    const Quad y = rest * kNepersPerDecibel;
    const Quad series =
        1 + y * (1 + y * (0.5F +
                          y * (1.0F / 6 + y * (1.0F / 24 + y * (1.0F / 120 + y * (1.0F / 720 + y * (1.0F / 5040)))))));
    const QuadBits scale = std::bit_cast<QuadBits>(__builtin_convertvector(octaves, QuadInts)) << 23;
    Quad gains = std::bit_cast<Quad>(std::bit_cast<QuadBits>(series) + scale);

    if (decibels_detail::anyOf(unusual)) {
        for (std::size_t i = 0; i < kQuadLanes; ++i) {
            if (unusual[i] != 0) gains[i] = std::exp(decibels[i] * (std::numbers::ln10_v<float> / 20));
        }
    }
    return gains;
}

} // namespace zv::dsp
