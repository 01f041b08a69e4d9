#pragma once

#include "runtime/json.h"

#include <algorithm>

namespace zv {

/// What a stored record holds beyond what this version understands, kept to be written back untouched.
using ZVJSON = Json;

/// The member "v" of a stored record. A lower version reads as the current one; a higher one is kept.
[[nodiscard]] inline int storedVersion(const Json& record, int currentVersion) {
    constexpr double kHighestVersion = 1'000'000;
    const double stated = jsonNumber(record, "v").value_or(currentVersion);
    return stated > currentVersion ? int(std::min(stated, kHighestVersion)) : currentVersion;
}

} // namespace zv
