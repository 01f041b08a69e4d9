#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <span>
#include <vector>

/// The analyzer's band layout, its level mapping and the curve through the bands.
namespace zv::ZVSpectrum {

/// Equal steps on a logarithmic axis from 20 Hz to 20 kHz.
inline constexpr int bands = 56;
inline constexpr double floorDB = -72;
inline constexpr double ceilDB = 0;

inline constexpr double frameInterval = 0.05; ///< Seconds of crossfade from one frame to the next.
inline constexpr double staleAfter = 1;       ///< Seconds without a frame before the fade begins.
inline constexpr double fadeTime = 0.3;

inline constexpr double fillAlpha = 0.13;
inline constexpr double lineAlpha = 0.35;

/// The engine sends a band as one byte: half decibels up from -120 dB.
double db(std::uint8_t code);

/// 0 at floorDB and for anything that is not finite, 1 at ceilDB.
double level(double db);
double levelOfCode(std::uint8_t code);

/// The centre frequency of each band, in hertz.
const std::vector<double>& centers();

std::vector<QPointF> points(std::span<const double> levels, QSizeF size, std::span<const double> centers);

/// A Catmull-Rom spline whose control points stay within `minY`...`maxY`, so a spike cannot overshoot.
QPainterPath smoothPath(std::span<const QPointF> points, double minY, double maxY);

struct Paths {
    QPainterPath fill; ///< The area under `line`.
    QPainterPath line;
};

/// The curve across the full width, flat beyond the first and the last band.
Paths paths(std::span<const double> levels, QSizeF size, std::span<const double> centers);

} // namespace zv::ZVSpectrum
