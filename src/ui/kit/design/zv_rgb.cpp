#include "ui/kit/design/zv_rgb.h"

#include <algorithm>
#include <cmath>

namespace zv {

QColor ZVRGB::color() const {
    QColor result = QColor::fromRgb(hex);
    result.setAlphaF(static_cast<float>(a > 0 ? std::min(a, 1.0) : 0));
    return result;
}

double ZVRGB::hue() const {
    const double largest = std::max({r, g, b});
    const double delta = largest - std::min({r, g, b});
    if (delta <= 0) return 0;
    double sector = (r - g) / delta + 4;
    if (largest == r) {
        sector = (g - b) / delta;
    } else if (largest == g) {
        sector = (b - r) / delta + 2;
    }
    return std::fmod(sector * 60 + 360, 360);
}

double ZVRGB::lightness() const {
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

ZVRGB ZVRGB::mixed(const ZVRGB& other, double fraction) const {
    const auto byte = [fraction](double from, double to) {
        return static_cast<std::uint32_t>(std::lround(std::lerp(from, to, fraction) * 255));
    };
    return ZVRGB(byte(r, other.r) << 16 | byte(g, other.g) << 8 | byte(b, other.b), std::lerp(a, other.a, fraction));
}

} // namespace zv
