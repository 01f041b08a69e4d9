#include "engine/params/param_value.h"

#include "engine/util/format.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr double kLargestPresetInteger = 1e15;

} // namespace

zv_pval initialValue(Param param) {
    const zv_pdef& definition = definitionOf(param);
    return {.kind = definition.kind,
            .level = definition.initialLevel,
            .flag = definition.initialFlag,
            .choice = std::string(definition.initialChoice),
            .integer = definition.initialInteger};
}

std::optional<zv_pval> fittedValue(Param param, zv_pval value) {
    const zv_pdef& definition = definitionOf(param);
    if (value.kind != definition.kind || !std::isfinite(value.level)) return std::nullopt;
    if (value.kind == zv_pkind::choice && !choicePosition(definition, value.choice)) return std::nullopt;
    value.level = std::clamp(value.level, 0.0, 1.0);
    value.integer = std::clamp(value.integer, definition.minimum, definition.maximum);
    return value;
}

std::string valueText(const zv_pval& value) {
    switch (value.kind) {
    case zv_pkind::level: return formatted("%.3f", value.level);
    case zv_pkind::flag: return value.flag ? "on" : "off";
    case zv_pkind::choice: return value.choice;
    case zv_pkind::integer: return std::to_string(value.integer);
    }
    return {};
}

std::optional<zv_pval> parsedValue(Param param, std::string_view text) {
    zv_pval value{.kind = definitionOf(param).kind};
    const std::optional<double> number = parsedReal(text);
    switch (value.kind) {
    case zv_pkind::level:
        if (!number) return std::nullopt;
        value.level = *number;
        break;
    case zv_pkind::flag:
        value.flag = text == "1" || text == "on" || text == "true";
        if (!value.flag && text != "0" && text != "off" && text != "false") return std::nullopt;
        break;
    case zv_pkind::choice: value.choice = text; break;
    case zv_pkind::integer:
        if (!number || !(std::abs(*number) <= kLargestPresetInteger)) return std::nullopt;
        value.integer = std::llround(*number);
        break;
    }
    return fittedValue(param, value);
}

} // namespace zv
