#pragma once

// What the pop-overs of all effect blocks are made of.

#include "ui/kit/controls/value_field.h"
#include "ui/kit/effects/fx_parameters.h"

namespace zv {

/// A parameter in its real unit, to be typed or scrolled.
class FxValueField : public ValueField {
public:
    FxValueField(const SharedFxParameters& parameters, const QString& key, const LiveText& label,
                 const Live<ZVMixStrings>& strings, int width, QWidget* parent = nullptr);
};

[[nodiscard]] LiveText fxValueTextOf(const SharedFxParameters& parameters, const QString& key,
                                     const Live<ZVMixStrings>& strings);

/// Resets a block, and, where the host keeps defaults, sets and forgets the block's own.
[[nodiscard]] QLayout* blockDefaultsRow(ZVMixGroup group, const SharedFxParameters& parameters,
                                        const Live<ZVMixStrings>& strings);

} // namespace zv
