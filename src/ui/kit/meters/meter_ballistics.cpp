#include "ui/kit/meters/meter_ballistics.h"

#include <algorithm>
#include <cmath>

namespace zv {

double ZVMeterBallistics::step(double current, double target, double dt) const {
    if (std::isnan(target)) target = ZVMeterReading::floorDB;
    if (std::isnan(current)) current = ZVMeterReading::floorDB;
    return std::max(target, current - release * meter_math::nonNegative(dt));
}

ZVMeterReading ZVMeterBallistics::step(const ZVMeterReading& current, const ZVMeterReading& target, double dt,
                                       double& holdAge) const {
    const ZVMeterReading from = current.sanitized();
    const ZVMeterReading to = target.sanitized();

    double hold = 0;
    if (from.holdDB <= to.peakDB || from.holdDB < to.holdDB) {
        hold = std::max(to.peakDB, to.holdDB);
        holdAge = 0;
    } else {
        holdAge += meter_math::nonNegative(dt);
        hold = holdAge < holdTime ? from.holdDB : to.holdDB;
    }

    const double peak = step(from.peakDB, to.peakDB, dt);
    return ZVMeterReading(peak, step(from.rmsDB, to.rmsDB, dt), std::max(hold, peak), to.clip);
}

} // namespace zv
