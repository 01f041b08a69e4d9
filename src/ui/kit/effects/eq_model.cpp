#include "ui/kit/effects/eq_model.h"

#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/palette.h"
#include "ui/kit/effects/fx_law.h"

#include <QLineF>

#include <cmath>

namespace zv {
namespace {

constexpr double kReach = 16;
constexpr double kDetentDB = 0.3; ///< A dragged gain this close to flat is flat.

double steppedGain(double db) {
    return std::abs(db) < kDetentDB ? 0 : std::round(db * 10) / 10;
}

} // namespace

QPointF ZVEQModel::handle(ZVEQBand band) const {
    const EQFilter shown = filter(band);
    return {axes.x(shown.hertz), axes.y(shown.gainDB)};
}

std::optional<ZVEQBand> ZVEQModel::bandAt(QPointF point) const {
    const auto distance = [&](ZVEQBand band) { return QLineF(handle(band), point).length(); };
    ZVEQBand nearest = selected(); // Of two points in one place, the selected one is on top.
    for (const ZVEQBand band : kAllEQBands) {
        if (distance(band) < distance(nearest)) nearest = band;
    }
    return distance(nearest) <= kReach ? std::optional(nearest) : std::nullopt;
}

void ZVEQModel::moveHandle(ZVEQBand band, QPointF point) {
    const EQBandKeys keys = keysOf(band);
    const bool off = band == ZVEQBand::lowCut && point.x() <= axes.plot.left();
    // A drag straight up or down must not rewrite the frequency with a rounding error.
    if (off || std::abs(point.x() - handle(band).x()) > 1e-6)
        parameters->set(keys.freq, off ? 0 : FxLaw::of(keys.freq).position(axes.hertz(point.x())));
    if (!keys.gain.isEmpty())
        parameters->set(keys.gain, FxLaw::of(keys.gain).position(steppedGain(axes.db(point.y()))));
}

bool ZVEQModel::nudge(ZVEQBand band, ZVEQField field, double fraction) {
    const QString key = keyOf(band, field);
    if (!key.isEmpty()) parameters->set(key, clampUnit(parameters->value(key) + fraction));
    return !key.isEmpty();
}

void ZVEQModel::flatten(ZVEQBand band) {
    const EQBandKeys keys = keysOf(band);
    if (band == ZVEQBand::lowCut) return parameters->set(keys.freq, 0);
    parameters->set(keys.gain, FxLaw::of(keys.gain).position(0));
}

QString keyOf(ZVEQBand band, ZVEQField field) {
    const EQBandKeys keys = keysOf(band);
    if (field == ZVEQField::freq) return keys.freq;
    return field == ZVEQField::gain ? keys.gain : keys.q;
}

QString nameOf(ZVEQBand band, const ZVEQStrings& strings) {
    return std::array{strings.lowCut, strings.low, strings.mid, strings.high}[static_cast<std::size_t>(band)];
}

ZVRGB colorOf(ZVEQBand band) {
    constexpr std::array kColors{ZVVantrell::faderTrack, ZVVantrell::copper, ZVVantrell::amber, ZVVantrell::ok};
    return kColors[static_cast<std::size_t>(band)];
}

} // namespace zv
