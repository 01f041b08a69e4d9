#pragma once

/// The value of one shared parameter, and the rules for taking, printing and parsing one.

#include "engine/params/param_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// Only the member of its kind counts; the others are zero.
struct zv_pval {
    zv_pkind kind{};
    double level = 0;
    bool flag = false;
    std::string choice;
    zv_pwriter writer = zv_pwriter::none;
    std::int64_t integer = 0;

    bool operator==(const zv_pval&) const = default;
};

zv_pval initialValue(Param param);

/// The value as it would be stored, clamped to its range. Nothing for another kind, a level that is not
/// finite, or an unknown choice.
std::optional<zv_pval> fittedValue(Param param, zv_pval value);

/// The form of logs and presets.
std::string valueText(const zv_pval& value);
std::optional<zv_pval> parsedValue(Param param, std::string_view text);

} // namespace zv
