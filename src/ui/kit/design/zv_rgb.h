#pragma once

#include <QColor>
#include <QHashFunctions>

#include <array>
#include <cstdint>

namespace zv {

/// An sRGB colour, written as 0xRRGGBB with a separate opacity.
struct ZVRGB {
    double r;
    double g;
    double b;
    double a;
    std::uint32_t hex;

    constexpr explicit ZVRGB(std::uint32_t value, double alpha = 1)
        : r(((value >> 16) & 0xFF) / 255.0),
          g(((value >> 8) & 0xFF) / 255.0),
          b((value & 0xFF) / 255.0),
          a(alpha),
          hex(value & 0xFFFFFF) {}

    /// The same colour with its opacity replaced, not multiplied.
    [[nodiscard]] constexpr ZVRGB opacity(double alpha) const { return ZVRGB(hex, alpha); }

    [[nodiscard]] constexpr std::array<int, 3> bytes() const {
        return {static_cast<int>(hex >> 16), static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF)};
    }

    [[nodiscard]] QColor color() const;
    operator QColor() const { return color(); }

    /// In degrees, from 0 up to but not including 360.
    [[nodiscard]] double hue() const;
    [[nodiscard]] double lightness() const;
    [[nodiscard]] constexpr bool isTealish() const { return r < g && r < b; }

    /// The colour that lies `fraction` of the way from this one to `other`.
    [[nodiscard]] ZVRGB mixed(const ZVRGB& other, double fraction) const;

    constexpr bool operator==(const ZVRGB&) const = default;
};

inline std::size_t qHash(const ZVRGB& rgb, std::size_t seed = 0) {
    return qHashMulti(seed, rgb.r, rgb.g, rgb.b, rgb.a, rgb.hex);
}

/// An entry of a palette that can be listed.
struct ZVNamedColor {
    const char* name;
    ZVRGB rgb;
};

} // namespace zv
