#include "ui/kit/meters/meter_reading.h"

#include "ui/kit/meters/meter_math.h"

namespace zv {

ZVMeterReading ZVMeterReading::sanitized() const {
    const auto clean = [](double db) { return meter_math::clamped(db, floorDB, ceilDB); };
    return ZVMeterReading(clean(peakDB), clean(rmsDB), clean(holdDB), clip);
}

} // namespace zv
