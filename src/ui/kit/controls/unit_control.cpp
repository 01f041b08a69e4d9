#include "ui/kit/controls/unit_control.h"

#include "ui/kit/design/control_laws.h"

namespace zv {

UnitControl::UnitControl(LiveText label, Binding<double> value, double step, QWidget* parent)
    : Draggable(parent), value_(std::move(value)), step_(step) {
    followName(std::move(label));
    follow(value_.get);
}

double UnitControl::shownValue() const {
    return clampUnit(boundValue());
}

void UnitControl::setValue(double value) {
    write(value_, clampUnit(value));
}

bool UnitControl::stepBy(int direction) {
    if (direction != 0) setValue(boundValue() + direction * step_);
    return direction != 0;
}

Accessibility UnitControl::accessibility() {
    return {.role = QAccessible::Slider,
            .value = ZVDial::percent(boundValue()),
            .range = Accessibility::Range{.step = step_,
                                          .value = shownValue(),
                                          .set = [this](double value) { setValue(value); }},
            .hidesChildren = true};
}

} // namespace zv
