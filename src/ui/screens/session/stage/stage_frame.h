#pragma once

#include "ui/kit/design/view.h"

namespace zv {

/// Lies over the whole stage and gives it its outline: it covers the four corners with the window's
/// background, which rounds whatever is under it, and draws the border, red and glowing during a take.
class StageFrame : public View {
public:
    explicit StageFrame(Live<bool> recording, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paint(QPainter& painter) override;

private:
    Live<bool> recording_;
};

/// Darkens the top and the bottom of the stage, so that tags stay legible over a bright picture.
void paintStageShade(QPainter& painter, const QRectF& stage);

} // namespace zv
