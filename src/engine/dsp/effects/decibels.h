#pragma once

/// Decibels of levels and gains of decibels, four or eight at a time, for the compressor's gain computer, which needs
/// both for every frame while it compresses: `20 log10` and `10^(dB / 20)` worked out in float arithmetic, a few floats
/// from the exact values (the tests hold them to it), without a call into the maths library for each. A lane gives the
/// same bits whichever lane it is, however many lanes there are and whatever the other lanes hold, so that a frame
/// compressed alone and a frame compressed among three or seven others come out alike. Called on the card's thread,
/// from the mix; eight lanes only within a function built for AVX2 (`loop_build.h`), into which these are inlined.

#include "engine/dsp/effects/quad.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

// Eight lanes only within the wide build, into which everything here is inlined, so that no call passes them between
// the two builds: the compiler's warning of such calls, `std::bit_cast` among them, does not look at the inlining.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpsabi"

namespace zv::dsp {

namespace decibels_detail {

template <typename Floats>
inline constexpr std::size_t kLanes = sizeof(Floats) / sizeof(float);

/// What a comparison of two `Floats` gives, one lane each.
template <typename Floats>
using IntsOf = std::int32_t __attribute__((ext_vector_type(kLanes<Floats>)));

template <typename Floats>
using BitsOf = std::uint32_t __attribute__((ext_vector_type(kLanes<Floats>)));

/// Whether any lane of a comparison's result is set.
template <typename Ints>
[[gnu::always_inline]] [[nodiscard]] inline bool anyOf(Ints lanes) noexcept {
    return __builtin_reduce_or(lanes) != 0;
}

template <typename Floats>
[[gnu::always_inline]] [[nodiscard]] inline Floats chosen(IntsOf<Floats> where, Floats yes, Floats no) noexcept {
    using Bits = BitsOf<Floats>;
    const auto mask = std::bit_cast<Bits>(where);
    return std::bit_cast<Floats>((std::bit_cast<Bits>(yes) & mask) | (std::bit_cast<Bits>(no) & ~mask));
}

} // namespace decibels_detail

/// `20 log10` of each lane. A lane that is not a finite float above 0 of the normal range gets what the maths
/// library gives.
template <typename Floats>
[[gnu::always_inline]] [[nodiscard]] inline Floats decibelsOf(Floats levels) noexcept {
    using Ints = decibels_detail::IntsOf<Floats>;
    using Bits = decibels_detail::BitsOf<Floats>;
    constexpr std::uint32_t kSmallestNormal = 0x0080'0000;
    constexpr std::uint32_t kInfinity = 0x7F80'0000;
    constexpr std::uint32_t kHalfRootTwo = 0x3F35'04F3; // the float below 1/√2
    constexpr float kLn2High = 0x1.62e4p-1F;            // ln 2 in 16 bits, so that a whole exponent times it is exact
    constexpr auto kLn2Low = static_cast<float>(std::numbers::ln2 - 0x1.62e4p-1);
    constexpr auto kDecibelsPerNeper = static_cast<float>(20 / std::numbers::ln10);

    const auto bits = std::bit_cast<Bits>(levels);
    // level = 2^exponent × mantissa, the mantissa from 1/√2 to √2.
    const Ints exponent = std::bit_cast<Ints>(bits - kHalfRootTwo) >> 23;
    const Floats mantissa = std::bit_cast<Floats>(bits - (std::bit_cast<Bits>(exponent) << 23));
    // ln(mantissa) = 2 atanh(s), s at most 0.1716: five terms of the series leave 2e-9 of it.
    const Floats s = (mantissa - 1) / (mantissa + 1);
    const Floats s2 = s * s;
    const Floats series = 1 + s2 * (1.0F / 3 + s2 * (1.0F / 5 + s2 * (1.0F / 7 + s2 * (1.0F / 9))));
    const Floats whole = __builtin_convertvector(exponent, Floats);
    const Floats natural = whole * kLn2High + (2 * s * series + whole * kLn2Low);
    Floats decibels = natural * kDecibelsPerNeper;

    const Ints unusual = (bits - kSmallestNormal) >= (kInfinity - kSmallestNormal);
    if (decibels_detail::anyOf(unusual)) {
        for (std::size_t i = 0; i < decibels_detail::kLanes<Floats>; ++i) {
            if (unusual[i] != 0) decibels[i] = 20 * std::log10(levels[i]);
        }
    }
    return decibels;
}

/// `10^(dB / 20)` of each lane. Beyond ±600 dB, and for infinities and NaNs, a lane gets what the maths library gives.
template <typename Floats>
[[gnu::always_inline]] [[nodiscard]] inline Floats gainsOf(Floats decibels) noexcept {
    using Ints = decibels_detail::IntsOf<Floats>;
    using Bits = decibels_detail::BitsOf<Floats>;
    constexpr auto kOctavesPerDecibel = static_cast<float>(std::numbers::ln10 / std::numbers::ln2 / 20);
    constexpr float kDecibelsPerOctaveHigh = 0x1.816p2F; // 20 log10(2) in 12 bits: an octave count times it is exact
    constexpr auto kDecibelsPerOctaveLow = static_cast<float>(20 * std::numbers::ln2 / std::numbers::ln10 - 0x1.816p2);
    constexpr auto kNepersPerDecibel = static_cast<float>(std::numbers::ln10 / 20);
    constexpr float kLargest = 600;
    // Below 2^22, the sum with 1.5 × 2^23 keeps no bits below the unit: the nearest whole number.
    constexpr float kRounder = 0x1.8p23F;

    const Ints unusual = ~((decibels >= -kLargest) & (decibels <= kLargest));
    const Floats usual = decibels_detail::chosen(unusual, Floats(0), decibels);
    // 10^(dB / 20) = 2^octaves × e^y, y at most ln 2 / 2: eight terms of the series leave 5e-9 of it.
    const Floats octaves = (usual * kOctavesPerDecibel + kRounder) - kRounder;
    const Floats rest = (usual - octaves * kDecibelsPerOctaveHigh) - octaves * kDecibelsPerOctaveLow;
    const Floats y = rest * kNepersPerDecibel;
    const Floats series =
        1 + y * (1 + y * (0.5F +
                          y * (1.0F / 6 + y * (1.0F / 24 + y * (1.0F / 120 + y * (1.0F / 720 + y * (1.0F / 5040)))))));
    const Bits scale = std::bit_cast<Bits>(__builtin_convertvector(octaves, Ints)) << 23;
    Floats gains = std::bit_cast<Floats>(std::bit_cast<Bits>(series) + scale);

    if (decibels_detail::anyOf(unusual)) {
        for (std::size_t i = 0; i < decibels_detail::kLanes<Floats>; ++i) {
            if (unusual[i] != 0) gains[i] = std::exp(decibels[i] * (std::numbers::ln10_v<float> / 20));
        }
    }
    return gains;
}

} // namespace zv::dsp

#pragma clang diagnostic pop
