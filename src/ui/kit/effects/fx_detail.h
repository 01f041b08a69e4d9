#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/effects/fx_parameters.h"

namespace zv {

class ZVMixReduction;

/// All parameters of the reverb, the delay or the compressor, in their real units.
class FxDetail : public View {
public:
    /// `ring` goes around the first dial, and may be null.
    FxDetail(ZVMixGroup group, const SharedFxParameters& parameters, const Live<ZVMixStrings>& strings,
             ZVMixReduction* ring = nullptr, QWidget* parent = nullptr);
};

} // namespace zv
