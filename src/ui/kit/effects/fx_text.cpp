#include "ui/kit/effects/fx_text.h"

#include "runtime/numbers.h"

#include <QRegularExpression>

#include <cmath>

namespace zv {
namespace {

using Unit = FxLaw::Unit;

constexpr double kKilo = 1000;
constexpr QChar kMinus(0x2212);

/// A number that rounds to zero has no sign.
QString number(double value, int decimals, const ZVEQStrings& strings, bool withPlus = false) {
    QString digits = QString::number(std::abs(value), 'f', decimals);
    const bool isZero = digits.toDouble() == 0;
    if (strings.decimalComma) digits.replace('.', ',');
    if (isZero) return digits;
    if (value < 0) return kMinus + digits;
    return withPlus ? '+' + digits : digits;
}

QString hertzText(double hertz, const ZVEQStrings& strings) {
    if (std::round(hertz) < kKilo) return number(hertz, 0, strings) + ' ' + strings.unitHz;
    return number(hertz / kKilo, hertz < 9995 ? 2 : 1, strings) + ' ' + strings.unitKHz;
}

QString timeText(double milliseconds, const ZVMixStrings& strings) {
    if (std::round(milliseconds) >= kKilo)
        return number(milliseconds / kKilo, 2, strings.eq) + ' ' + strings.unitSeconds;
    return number(milliseconds, milliseconds < 9.95 ? 1 : 0, strings.eq) + ' ' + strings.unitMilliseconds;
}

QString zeroText(const FxLaw& law, const ZVMixStrings& strings) {
    return law.zero == FxLaw::Zero::automatic ? strings.automatic : strings.eq.off;
}

/// What a typed unit multiplies its number by; none when it is not one of `unit`'s.
std::optional<double> factorOf(const QString& suffix, Unit unit, const ZVMixStrings& strings) {
    const auto when = [](bool matches, double factor) { return matches ? std::optional(factor) : std::nullopt; };
    switch (unit) {
    case Unit::hertz:
        if (strings.eq.inputHz.contains(suffix)) return 1;
        return when(strings.eq.inputKHz.contains(suffix) || strings.eq.inputKilo.contains(suffix), kKilo);
    case Unit::milliseconds:
        if (suffix == "ms" || suffix == strings.unitMilliseconds) return 1;
        return when(suffix == "s" || suffix == strings.unitSeconds, kKilo);
    case Unit::decibels: return when(strings.eq.inputDB.contains(suffix), 1);
    case Unit::percent: return when(suffix == "%", 1);
    case Unit::ratio: return when(suffix == ":1", 1);
    case Unit::q: break;
    }
    return std::nullopt;
}

double impliedFactor(const FxLaw& law, double typed) {
    const bool hasThousands = law.highest > kKilo;
    return hasThousands && typed * kKilo <= law.highest ? kKilo : 1;
}

} // namespace

QString fxValueText(const FxLaw& law, double position, const ZVMixStrings& strings) {
    if (law.isOff(position)) return zeroText(law, strings);
    const double value = law.value(position);
    switch (law.unit) {
    case Unit::percent: return number(value, 0, strings.eq) + " %";
    case Unit::hertz: return hertzText(value, strings.eq);
    case Unit::decibels: return number(value, 1, strings.eq, true) + ' ' + strings.eq.unitDB;
    case Unit::q: return strings.eq.qLabel + ' ' + number(value, 2, strings.eq);
    case Unit::milliseconds: return timeText(value, strings);
    case Unit::ratio: return number(value, 1, strings.eq) + ":1";
    }
    return {};
}

std::optional<double> parseFxValue(const FxLaw& law, const QString& typed, const ZVMixStrings& strings) {
    const auto plain = [](const QString& text) { return text.simplified().remove(' ').toLower(); };
    QString text = plain(typed).replace(',', '.').replace(kMinus, '-');
    const bool canBeOff = law.isOff(0);
    if (canBeOff && text.size() > 1 && plain(zeroText(law, strings)).startsWith(text)) return 0;
    if (law.unit == Unit::q && text.startsWith(plain(strings.eq.qLabel))) text.remove(0, strings.eq.qLabel.size());

    static const QRegularExpression kNumberAndUnit(R"(^\+?(-?[0-9]*\.?[0-9]+)(.*)$)");
    const QRegularExpressionMatch parts = kNumberAndUnit.match(text);
    const std::optional<double> figure = parseFiniteReal(parts.captured(1));
    if (!figure) return std::nullopt;
    const QString suffix = parts.captured(2);
    const auto factor = suffix.isEmpty() ? impliedFactor(law, *figure) : factorOf(suffix, law.unit, strings);
    if (!factor) return std::nullopt;
    return canBeOff && *figure <= 0 ? 0 : law.position(*figure * *factor);
}

} // namespace zv
