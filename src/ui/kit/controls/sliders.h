#pragma once

// The plain linear controls. The value jumps to where the pointer is.

#include "ui/kit/controls/unit_control.h"

namespace zv {

/// Horizontal; takes the width that it is offered.
class ZVSlider : public UnitControl {
    Q_OBJECT

public:
    ZVSlider(LiveText label, Binding<double> value, double step, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {bounds(), ZVRadius::tile}; }
    void dragChanged(const Drag& drag) override;
    bool arrowPressed(Qt::Key key) override { return stepBy(horizontalStep(key)); }
};

/// Vertical; takes the height that it is offered.
class ZVFader : public UnitControl {
    Q_OBJECT

public:
    ZVFader(LiveText label, Binding<double> value, double step, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {bounds(), ZVRadius::tile}; }
    void dragChanged(const Drag& drag) override;
    bool arrowPressed(Qt::Key key) override { return stepBy(verticalStep(key)); }
};

} // namespace zv
