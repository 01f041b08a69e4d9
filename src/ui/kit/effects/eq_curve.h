#pragma once

// The equalizer's bands, and the response that the engine's filters have for them.

#include "ui/kit/effects/fx_parameters.h"

#include <QPainterPath>
#include <QRectF>

#include <array>

namespace zv {

enum class ZVEQBand { lowCut, low, mid, high };

inline constexpr std::array kAllEQBands{ZVEQBand::lowCut, ZVEQBand::low, ZVEQBand::mid, ZVEQBand::high};

/// The parameters of a band. Those that it lacks are empty.
struct EQBandKeys {
    QString freq;
    QString gain = {};
    QString q = {};
    QString shape = {};
};

[[nodiscard]] EQBandKeys keysOf(ZVEQBand band);

/// One band's filter: a biquad of the Audio EQ Cookbook.
struct EQFilter {
    enum class Kind { off, highPass, lowShelf, bell, highShelf };

    Kind kind = Kind::off;
    double hertz = 1000;
    double gainDB = 0;
    double q = 1;

    [[nodiscard]] static EQFilter of(ZVEQBand band, const FxParameters& parameters);
    [[nodiscard]] double responseDB(double atHertz, double sampleRate) const;

    bool operator==(const EQFilter&) const = default;
};

/// The filters of all bands, in their order.
[[nodiscard]] std::vector<EQFilter> eqFilters(const FxParameters& parameters);

/// Where frequencies and gains lie in a plot.
struct ZVEQAxes {
    static constexpr double kLowestHz = 20;
    static constexpr double kHighestHz = 20000;
    static constexpr double kRangeDB = 15; ///< Above and below 0 dB.

    QRectF plot{44, 14, 504, 200};
    QSize size{564, 240}; ///< With the scales around the plot.

    [[nodiscard]] double x(double hertz) const;
    [[nodiscard]] double y(double db) const;
    [[nodiscard]] double hertz(double atX) const;
    [[nodiscard]] double db(double atY) const;

    /// The response of `filters` in series, across the plot. It may run out at the top and the bottom.
    [[nodiscard]] QPainterPath curve(const std::vector<EQFilter>& filters, double sampleRate) const;
    /// The area between `line` and 0 dB.
    [[nodiscard]] QPainterPath area(QPainterPath line) const;
};

} // namespace zv
