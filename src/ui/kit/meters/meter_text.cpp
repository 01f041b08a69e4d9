#include "ui/kit/meters/meter_text.h"

#include "runtime/numbers.h"
#include "runtime/text.h"

#include <cmath>

namespace zv {

QString ZVMeterText::number(const ZVMeterReading& reading) {
    const double peak = reading.sanitized().peakDB;
    if (peak <= ZVMeterReading::floorDB) return "−∞";
    return formatText("%.1f", peak).replace(u'-', u'−');
}

QString ZVMeterTicksText::label(double db) {
    return db == 0 ? "0" : "−" + QString::number(saturate<int>(std::abs(db)));
}

} // namespace zv
