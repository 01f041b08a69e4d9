#include "ui/kit/design/control_laws.h"

#include "runtime/numbers.h"
#include "runtime/text.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr QChar kMinus{0x2212};
constexpr QChar kNoBreakSpace{0x00A0};
constexpr double kSweepDegrees = 270;

/// Walks the fader table from the top and interpolates column `to` at `value` of column `from`.
double interpolate(double value, double ZVFaderLaw::Point::* from, double ZVFaderLaw::Point::* to) {
    using ZVFaderLaw::points;
    std::size_t below = 1;
    while (below + 1 < points.size() && value < points[below].*from) ++below;
    const auto& upper = points[below - 1];
    const auto& lower = points[below];
    if (value >= upper.*from) return upper.*to;
    return lower.*to + (value - lower.*from) * (upper.*to - lower.*to) / (upper.*from - lower.*from);
}

QString withoutUnit(QString text) {
    while (!text.isEmpty() && text.back().isLetter() && !text.endsWith("inf")) text = text.chopped(1).trimmed();
    return text;
}

} // namespace

double ZVFaderLaw::position(double db) {
    return db > infDB ? interpolate(db, &Point::db, &Point::at) : 0;
}

double ZVFaderLaw::db(double position) {
    constexpr double kSilentTravel = 0.004;
    return position > kSilentTravel ? interpolate(position, &Point::at, &Point::db) : silentDB;
}

double ZVFaderLaw::stepped(double level, double steps) {
    constexpr double kStepTravel = 0.01;
    return db(clampUnit(position(level) + steps * kStepTravel));
}

QString ZVDBText::value(double db, const QLocale& locale) {
    constexpr double kSignFrom = 0.05;
    if (!(db > ZVFaderLaw::infDB)) return QStringLiteral("−∞");
    QString text = formatText("%.1f", std::abs(db));
    text.replace('.', locale.decimalPoint().isEmpty() ? "," : locale.decimalPoint());
    if (db < -kSignFrom) return kMinus + text;
    return db > kSignFrom ? '+' + text : text;
}

QString ZVDBText::withUnit(double db, const QString& unit, const QLocale& locale) {
    return unit.isEmpty() ? value(db, locale) : value(db, locale) + kNoBreakSpace + unit;
}

std::optional<double> ZVDBText::parse(const QString& typed) {
    const QString text = withoutUnit(typed.trimmed().replace(kMinus, '-').replace(',', '.').remove(kNoBreakSpace));
    if (text == u"-∞" || text == u"∞" || text.toLower() == u"-inf") return ZVFaderLaw::silentDB;
    const std::optional<double> number = parseFiniteReal(text);
    if (!number) return std::nullopt;
    return *number <= ZVFaderLaw::infDB ? ZVFaderLaw::silentDB : std::min(*number, ZVFaderLaw::maxDB);
}

int ZVPan::clamp(int pan) {
    return std::clamp(pan, range.lower, range.upper);
}

QString ZVPan::text(int pan) {
    if (pan == 0) return "C";
    return (pan < 0 ? "L" : "R") + QString::number(std::abs(clamp(pan)));
}

double ZVPan::fraction(int pan) {
    return static_cast<double>(clamp(pan) - range.lower) / (range.upper - range.lower);
}

ZVPan::Arc ZVPan::arc(int pan) {
    constexpr double kSweepTurns = kSweepDegrees / 360;
    return {std::min(fraction(pan), 0.5) * kSweepTurns, std::abs(fraction(pan) - 0.5) * kSweepTurns};
}

double ZVDial::pointerAngle(double value) {
    return clampUnit(value) * kSweepDegrees - kSweepDegrees / 2;
}

QString ZVDial::percent(double value) {
    return QString::number(std::lround(clampUnit(value) * 100)) + kNoBreakSpace + '%';
}

double ZVSegments::top(int index, int count) {
    return (index + 1) * -floorDB / count + floorDB;
}

bool ZVSegments::lit(int index, int count, double db) {
    return db >= top(index, count) + floorDB / count * 0.5;
}

int ZVSegments::litCount(int count, double db) {
    int index = 0;
    while (index < count && lit(index, count, db)) ++index;
    return index;
}

std::optional<int> ZVSegments::holdIndex(int count, double holdDB) {
    const int lighted = litCount(count, holdDB);
    return lighted > 0 ? std::optional(lighted - 1) : std::nullopt;
}

ZVRGB ZVSegments::color(double top, const ZVMeterZones& zones) {
    if (top > zones.yellowTo) return ZVMeterZones::red;
    return top > zones.greenTo ? ZVMeterZones::yellow : ZVMeterZones::green;
}

double ZVMicRing::angle(int tick) {
    return tick * sweep / (ticks - 1) - sweep / 2;
}

bool ZVMicRing::lit(int tick, double db, bool muted) {
    return !muted && ZVSegments::lit(tick, ticks, db);
}

ZVRGB ZVMicRing::color(int tick) {
    return ZVSegments::color(ZVSegments::top(tick, ticks), ZVMeterZones::classic);
}

double ZVMicRing::halo(double db, bool muted) {
    return muted ? 0 : clampUnit((db - ZVSegments::floorDB) / -ZVSegments::floorDB);
}

} // namespace zv
