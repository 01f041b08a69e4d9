#include "ui/kit/meters/mix_reduction.h"

#include <cmath>

namespace zv {

void ZVMixReduction::feed(double db) {
    constexpr double kSmallestChangeDB = 0.1;
    const double reduction = ZVGainRing::cleaned(db);
    if (reduction == 0 || std::abs(reduction - db_.peek()) >= kSmallestChangeDB) db_.set(reduction);
}

} // namespace zv
