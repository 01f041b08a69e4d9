#include "ui/kit/meters/spectrum.h"

#include "ui/kit/meters/meter_math.h"

#include <cmath>

namespace zv::ZVSpectrum {
namespace {

constexpr double kLowestHz = 20;
constexpr double kDecades = 3;
constexpr double kCodeZeroDB = -120;

double bandEdgeHz(int index) {
    return kLowestHz * std::pow(10, kDecades * index / bands);
}

} // namespace

double db(std::uint8_t code) {
    return code / 2.0 + kCodeZeroDB;
}

double level(double db) {
    return std::isfinite(db) ? meter_math::unit((db - floorDB) / (ceilDB - floorDB)) : 0;
}

double levelOfCode(std::uint8_t code) {
    return level(db(code));
}

const std::vector<double>& centers() {
    static const std::vector<double> all = [] {
        std::vector<double> hertz;
        hertz.reserve(bands);
        for (int band = 0; band < bands; ++band) hertz.push_back(std::sqrt(bandEdgeHz(band) * bandEdgeHz(band + 1)));
        return hertz;
    }();
    return all;
}

std::vector<QPointF> points(std::span<const double> levels, QSizeF size, std::span<const double> centers) {
    std::vector<QPointF> result;
    for (std::size_t band = 0; band < std::min(levels.size(), centers.size()); ++band) {
        const double across = meter_math::unit(std::log10(centers[band] / kLowestHz) / kDecades);
        result.emplace_back(size.width() * across, size.height() * (1 - levels[band]));
    }
    return result;
}

QPainterPath smoothPath(std::span<const QPointF> points, double minY, double maxY) {
    if (points.empty()) return {};
    const auto inside = [&](QPointF point) { return QPointF(point.x(), meter_math::clamped(point.y(), minY, maxY)); };

    QPainterPath path(points.front());
    for (std::size_t index = 0; index + 1 < points.size(); ++index) {
        const QPointF before = points[index == 0 ? 0 : index - 1];
        const QPointF from = points[index];
        const QPointF to = points[index + 1];
        const QPointF after = points[std::min(index + 2, points.size() - 1)];
        path.cubicTo(inside(from + (to - before) / 6), inside(to - (after - from) / 6), to);
    }
    return path;
}

Paths paths(std::span<const double> levels, QSizeF size, std::span<const double> centers) {
    std::vector<QPointF> curve = points(levels, size, centers);
    if (curve.empty()) return {};
    if (curve.front().x() > 0) curve.insert(curve.begin(), QPointF(0, curve.front().y()));
    if (curve.back().x() < size.width()) curve.push_back(QPointF(size.width(), curve.back().y()));

    Paths result;
    result.line = smoothPath(curve, 0, size.height());
    result.fill = result.line;
    result.fill.lineTo(curve.back().x(), size.height());
    result.fill.lineTo(curve.front().x(), size.height());
    result.fill.closeSubpath();
    return result;
}

} // namespace zv::ZVSpectrum
