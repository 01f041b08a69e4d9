#include "base/status/link_grade.h"

#include "base/language/kit_catalog.h"
#include "base/status/figures.h"
#include "runtime/text.h"

#include <QStringList>

namespace zv {

QString word(ZVLinkGrade grade) {
    constexpr std::array words{"Poor", "Fair", "Good"};
    return words[static_cast<std::size_t>(grade)];
}

std::optional<double> measured(std::optional<double> value) {
    return value && *value >= 0 ? value : std::nullopt;
}

std::optional<QString> ZVLinkMeasure::tooltipText(ZVLang lang) const {
    QStringList parts;
    if (const auto rtt = wholeNumberText(measured(rttMs))) {
        parts << ZVKitCatalog::text("link.tooltip.rtt", lang, {{"n", *rtt}});
    }
    if (const auto loss = measured(lossPct)) {
        parts << ZVKitCatalog::text("link.tooltip.loss", lang,
                                    {{"n", withDecimalSeparator(formatText("%.1f", *loss), lang)}});
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(ZVKitCatalog::text("link.tooltip.separator", lang));
}

ZVLinkGrade ZVLinkGradeRules::raw(const ZVLinkMeasure& measure, std::optional<ZVLinkGrade> shown) {
    const auto reaches = [&](ZVLinkGrade grade, double rttMs, double lossPct) {
        const double factor = shown && *shown <= grade ? recoverFactor : 1;
        return measured(measure.rttMs).value_or(0) >= rttMs * factor ||
               measured(measure.lossPct).value_or(0) >= lossPct * factor;
    };
    if (reaches(ZVLinkGrade::poor, poorRttMs, poorLossPct)) return ZVLinkGrade::poor;
    if (measure.coreWeak || reaches(ZVLinkGrade::fair, fairRttMs, fairLossPct)) return ZVLinkGrade::fair;
    return ZVLinkGrade::good;
}

} // namespace zv
