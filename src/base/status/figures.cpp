#include "base/status/figures.h"

#include "runtime/numbers.h"

#include <cmath>

namespace zv {

std::optional<QString> wholeNumberText(std::optional<double> figure) {
    const auto whole = figure ? truncateIfFits(std::round(*figure)) : std::nullopt;
    return whole ? std::optional(QString::number(*whole)) : std::nullopt;
}

} // namespace zv
