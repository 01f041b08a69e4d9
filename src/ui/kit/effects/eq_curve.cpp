#include "ui/kit/effects/eq_curve.h"

#include "ui/kit/effects/fx_law.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zv {
namespace {

using Kind = EQFilter::Kind;

constexpr double kHighestCorner = 0.45; ///< Of the sample rate.
constexpr double kSilentDB = -120;

/// The response of a cookbook filter's analogue prototype, with `s` relative to its corner.
std::complex<double> prototypeResponse(const EQFilter& filter, std::complex<double> s) {
    const double amplitude = std::pow(10, filter.gainDB / 40);
    const std::complex<double> shelfSlope = s * std::sqrt(amplitude) / filter.q;
    const std::complex<double> square = s * s;
    switch (filter.kind) {
    case Kind::off: break;
    case Kind::highPass: return square / (square + s / filter.q + 1.0);
    case Kind::bell: return (square + s * amplitude / filter.q + 1.0) / (square + s / (amplitude * filter.q) + 1.0);
    case Kind::lowShelf: return amplitude * (square + shelfSlope + amplitude) / (amplitude * square + shelfSlope + 1.0);
    case Kind::highShelf:
        return amplitude * (amplitude * square + shelfSlope + 1.0) / (square + shelfSlope + amplitude);
    }
    return 1;
}

} // namespace

EQBandKeys keysOf(ZVEQBand band) {
    switch (band) {
    case ZVEQBand::lowCut: return {"eq_hp_f"};
    case ZVEQBand::low: return {"eq_lo_f", "eq_lo_g", "eq_lo_q", "eq_lo_t"};
    case ZVEQBand::mid: return {"eq_mid_f", "eq_mid_g", "eq_mid_q"};
    case ZVEQBand::high: return {"eq_hi_f", "eq_hi_g", "eq_hi_q", "eq_hi_t"};
    }
    return {};
}

EQFilter EQFilter::of(ZVEQBand band, const FxParameters& parameters) {
    const EQBandKeys keys = keysOf(band);
    const auto real = [&](const QString& key) { return FxLaw::of(key).value(parameters.value(key)); };
    if (band == ZVEQBand::lowCut)
        return {parameters.value(keys.freq) > 0 ? Kind::highPass : Kind::off, real(keys.freq), 0, std::sqrt(0.5)};

    const bool isShelf = !keys.shape.isEmpty() && parameters.value(keys.shape) < 0.5;
    const Kind shelf = band == ZVEQBand::low ? Kind::lowShelf : Kind::highShelf;
    return {isShelf ? shelf : Kind::bell, real(keys.freq), real(keys.gain), real(keys.q)};
}

double EQFilter::responseDB(double atHertz, double sampleRate) const {
    // The biquad is its prototype under the bilinear transform, which only warps the frequency axis.
    const auto warped = [sampleRate](double frequency, double limit) {
        return std::tan(std::numbers::pi * std::min(frequency / sampleRate, limit));
    };
    const std::complex<double> s(0, warped(atHertz, 0.4999) / warped(hertz, kHighestCorner));
    return std::max(kSilentDB, 20 * std::log10(std::abs(prototypeResponse(*this, s))));
}

std::vector<EQFilter> eqFilters(const FxParameters& parameters) {
    std::vector<EQFilter> filters;
    filters.reserve(std::size(kAllEQBands));
    for (const ZVEQBand band : kAllEQBands) filters.push_back(EQFilter::of(band, parameters));
    return filters;
}

double ZVEQAxes::x(double hertz) const {
    return plot.left() + plot.width() * std::log(hertz / kLowestHz) / std::log(kHighestHz / kLowestHz);
}

double ZVEQAxes::y(double db) const {
    return plot.center().y() - db / kRangeDB * plot.height() / 2;
}

double ZVEQAxes::hertz(double atX) const {
    return kLowestHz * std::pow(kHighestHz / kLowestHz, (atX - plot.left()) / plot.width());
}

double ZVEQAxes::db(double atY) const {
    return (plot.center().y() - atY) / (plot.height() / 2) * kRangeDB;
}

QPainterPath ZVEQAxes::curve(const std::vector<EQFilter>& filters, double sampleRate) const {
    QPolygonF points;
    for (int step = 0; step <= plot.width(); ++step) {
        const double across = plot.left() + step;
        double sumDB = 0;
        for (const EQFilter& filter : filters) sumDB += filter.responseDB(hertz(across), sampleRate);
        points << QPointF(across, y(sumDB));
    }
    QPainterPath line;
    line.addPolygon(points);
    return line;
}

QPainterPath ZVEQAxes::area(QPainterPath line) const {
    line.lineTo(plot.right(), y(0));
    line.lineTo(plot.left(), y(0));
    line.closeSubpath();
    return line;
}

} // namespace zv
