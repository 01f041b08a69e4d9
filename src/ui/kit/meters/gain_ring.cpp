#include "ui/kit/meters/gain_ring.h"

#include "ui/kit/meters/meter_math.h"

#include <cmath>

namespace zv {

double ZVGainRing::cleaned(double db) {
    return std::isfinite(db) ? meter_math::nonNegative(db) : 0;
}

double ZVGainRing::sweep(double db) {
    return std::min(cleaned(db), maxDB) * totalSweep / maxDB;
}

double ZVRingSmoother::advance(double time, double target) {
    target = ZVGainRing::cleaned(target);
    if (at) {
        const double tau = shown < target ? ZVGainRing::attackTau : ZVGainRing::releaseTau;
        shown = target + (shown - target) * std::exp(-meter_math::nonNegative(time - *at) / tau);
        if (target == 0 && !ZVGainRing::visible(shown)) shown = 0;
    } else {
        shown = target;
    }
    at = time;
    return shown;
}

} // namespace zv
