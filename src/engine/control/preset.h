#pragma once

/// The text that seeds the parameters at start: lines of `name=value`, optionally with `@producer` or `@performer`.

#include "engine/params/param_value.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct Preset {
    struct Setting {
        Param param{};
        zv_pval value;
    };

    std::vector<Setting> settings;
    bool hadBadLines = false;

    /// As much of `name=value name=value ...` as one log line should hold.
    [[nodiscard]] std::string summary() const;
};

Preset parsePreset(std::string_view text);

} // namespace zv
