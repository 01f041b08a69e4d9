#pragma once

#include "ui/kit/meters/meter_reading.h"

#include <QString>

#include <functional>

namespace zv {

/// Turns a reading into the value that assistive technology reads out.
using MeterValueText = std::function<QString(const ZVMeterReading&)>;

namespace ZVMeterText {
/// The peak with one decimal and no unit, or minus infinity at the floor.
QString number(const ZVMeterReading& reading);
} // namespace ZVMeterText

namespace ZVMeterTicksText {
/// The label of a scale tick at or below 0 dB.
QString label(double db);
} // namespace ZVMeterTicksText

} // namespace zv
