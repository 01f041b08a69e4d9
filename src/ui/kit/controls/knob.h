#pragma once

#include "ui/kit/controls/unit_control.h"
#include "ui/kit/design/control_laws.h"

namespace zv {

/// The sweep of every knob: clockwise from the lower left over the top to the lower right.
namespace ZVKnobGeometry {
inline constexpr double sweep = 270;
inline constexpr double startAngle = 135;
inline constexpr double endAngle = startAngle + sweep;

[[nodiscard]] constexpr double clamp(double value) {
    return clampUnit(value);
}
[[nodiscard]] constexpr double valueAngle(double value) {
    return startAngle + sweep * clamp(value);
}
} // namespace ZVKnobGeometry

/// The dark cap of a mixer knob with its pointer at `value` (0...1) of the sweep.
void paintKnobCap(QPainter& painter, QPointF center, double radius, double value, double pointerWidth);

/// A small plain knob, turned by dragging up and down or by the up and down arrows.
class ZVKnob : public UnitControl {
    Q_OBJECT

public:
    ZVKnob(LiveText label, Binding<double> value, double step, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    void dragChanged(const Drag& drag) override;
    void dragEnded(const Drag&) override { lastDrag_ = 0; }
    bool arrowPressed(Qt::Key key) override { return stepBy(verticalStep(key)); }

private:
    double lastDrag_ = 0; ///< The part of the drag that the value already has.
};

} // namespace zv
