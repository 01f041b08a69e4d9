#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/effects/eq_model.h"

namespace zv {

class EQPlot;

/// The four bands of the equalizer: as points to drag over the analyzer, and as figures to type.
class ZVEQEditor : public View {
public:
    /// Takes `analyzer`, a `ZVAnalyzerLayer`, and lays it behind the curve. It may be null.
    ZVEQEditor(const std::shared_ptr<ZVEQModel>& model, const Live<ZVMixStrings>& strings, QWidget* analyzer,
               QWidget* parent = nullptr);

    [[nodiscard]] EQPlot& plot() const { return *plot_; }

private:
    EQPlot* plot_;
};

} // namespace zv
