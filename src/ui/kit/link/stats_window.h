#pragma once

#include "ui/kit/design/view.h"

namespace zv {

/// The frameless window of the statistics. It floats over the others, opens without taking the focus and
/// is moved by its background. Escape, Ctrl+W and the desktop's close command only call `onClose`.
class ZVStatsNSPanel : public View {
public:
    ZVStatsNSPanel();

    Action onClose;
    Action onMoved;

protected:
    void paint(QPainter& painter) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override { grip_.reset(); }

private:
    std::optional<QPoint> grip_; ///< Where the running drag holds the window.
};

} // namespace zv
