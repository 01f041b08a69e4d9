#pragma once

#include <QString>

#include <optional>

namespace zv {

/// A figure rounded to a whole number, halves away from zero. None when it is absent, not finite or
/// too large for an integer: a figure like that is a broken reading, not one to show.
[[nodiscard]] std::optional<QString> wholeNumberText(std::optional<double> figure);

} // namespace zv
