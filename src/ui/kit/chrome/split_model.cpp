#include "ui/kit/chrome/split_model.h"

#include <algorithm>
#include <cmath>

namespace zv {

ZVSplitModel::ZVSplitModel(bool isOpen, double startWidth)
    : open(isOpen), width(std::isfinite(startWidth) && startWidth >= minWidth ? startWidth : defaultWidth) {}

double ZVSplitModel::maxWidth(double row) {
    return std::max(minWidth, std::floor(row - gap - minStage));
}

double ZVSplitModel::clamp(double width, double row) {
    return std::min(std::max(minWidth, width), maxWidth(row));
}

std::pair<double, double> ZVSplitModel::sliderRange(double row) {
    return {minWidth, std::max(maxWidth(row), minWidth + keyStep)};
}

void ZVSplitModel::beginDrag(double row) {
    dragStart = shownWidth(row);
    faded = false;
}

void ZVSplitModel::drag(double dx, double row) {
    if (!dragStart) beginDrag(row);
    const double pulledTo = *dragStart - dx;
    width = clamp(pulledTo, row);
    faded = pulledTo < collapseBelow;
}

void ZVSplitModel::endDrag() {
    if (!dragStart) return;
    if (faded) {
        open = false;
        width = *dragStart;
    }
    dragStart.reset();
    faded = false;
}

void ZVSplitModel::key(bool wider, double row) {
    width = clamp(shownWidth(row) + (wider ? keyStep : -keyStep), row);
}

double ZVSplitStore::load() const {
    const double stored = defaults.real(key).value_or(0);
    return stored >= ZVSplitModel::minWidth ? stored : ZVSplitModel::defaultWidth;
}

} // namespace zv
