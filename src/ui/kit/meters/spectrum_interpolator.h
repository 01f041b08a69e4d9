#pragma once

#include "ui/kit/meters/spectrum.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zv {

/// The latest analyzer frame, crossfaded from the one before and faded out when frames stop.
class ZVSpectrumInterpolator {
public:
    using Levels = std::array<double, ZVSpectrum::bands>;

    /// One byte a band, lowest first. Extra bytes are ignored and missing bands are silent.
    void feed(std::span<const std::uint8_t> codes, double at);

    [[nodiscard]] bool hasData() const { return lastData_.has_value(); }
    [[nodiscard]] Levels levels(double at) const;
    [[nodiscard]] double alpha(double at) const;
    [[nodiscard]] bool isBlank(double at) const { return alpha(at) <= 0; }

    bool operator==(const ZVSpectrumInterpolator&) const = default;

private:
    Levels from_{};
    Levels to_{};
    double crossfadeStart_ = 0;
    std::optional<double> lastData_;
};

} // namespace zv
