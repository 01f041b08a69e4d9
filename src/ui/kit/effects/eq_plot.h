#pragma once

#include "ui/kit/design/draggable.h"
#include "ui/kit/effects/eq_model.h"

namespace zv {

/// The equalizer's grid and scales. The analyzer lies over it, and the plot over both.
void paintEQGrid(QPainter& painter, const ZVEQAxes& axes, const ZVEQStrings& strings);

/// The equalizer's curve with a point for each band. A drag sets a band's frequency and gain, the wheel
/// its Q, and a double click flattens it. The arrows move the selected band, and Space selects the next.
class EQPlot : public Draggable {
public:
    EQPlot(std::shared_ptr<ZVEQModel> model, const Live<ZVEQStrings>& strings, QWidget* parent = nullptr);
    ~EQPlot() override;

    /// The line that is drawn.
    [[nodiscard]] const QPainterPath& curve() const { return curve_; }

    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    void dragChanged(const Drag& drag) override;
    void dragEnded(const Drag& drag) override;
    bool arrowPressed(Qt::Key key) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void beginDrag(QPointF position);
    [[nodiscard]] bool scroll(QPointF position, double amount);
    void paintHandle(QPainter& painter, ZVEQBand band) const;

    std::shared_ptr<ZVEQModel> model_;
    Live<ZVEQStrings> strings_;
    QPainterPath curve_;
    QPainterPath selectedCurve_; ///< Of the selected band alone.

    std::optional<ZVEQBand> dragBand_;
    bool dragActive_ = false;
    bool dragMoved_ = false;
    QPointF dragOffset_; ///< From the pointer to the band's point, so that taking hold moves nothing.
};

} // namespace zv
