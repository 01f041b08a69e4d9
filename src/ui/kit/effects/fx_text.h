#pragma once

// Effect values as people read and type them: "1.25 kHz", "+3.0 dB", "1.8 s", "4.0:1".

#include "ui/kit/effects/fx_law.h"
#include "ui/kit/effects/mix_strings.h"

#include <optional>

namespace zv {

[[nodiscard]] QString fxValueText(const FxLaw& law, double position, const ZVMixStrings& strings);

/// The position for a typed value, limited to the control's range; none for a text that is no such value.
/// It takes either decimal separator and minus sign, and the unit is optional: "2.5" for a control that
/// begins at 200 Hz can only mean kilohertz. A control that can be off goes off for 0.
[[nodiscard]] std::optional<double> parseFxValue(const FxLaw& law, const QString& typed, const ZVMixStrings& strings);

} // namespace zv
