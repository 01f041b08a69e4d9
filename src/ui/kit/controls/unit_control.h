#pragma once

#include "ui/kit/design/draggable.h"

namespace zv {

/// A control for a value between 0 and 1 that its host owns. It reads as a slider.
class UnitControl : public Draggable {
    Q_OBJECT

public:
    [[nodiscard]] Accessibility accessibility() override;

protected:
    UnitControl(LiveText label, Binding<double> value, double step, QWidget* parent);

    /// As the host has it, which may be out of range.
    [[nodiscard]] double boundValue() const { return value_.get(); }
    [[nodiscard]] double shownValue() const;
    /// Writes `value`, limited to 0...1.
    void setValue(double value);
    /// Moves one step in `direction`; false, with no write, when that is 0.
    bool stepBy(int direction);

private:
    Binding<double> value_;
    double step_;
};

} // namespace zv
