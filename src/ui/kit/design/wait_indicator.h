#pragma once

#include "ui/kit/design/view.h"

#include <QBasicTimer>

namespace zv {

enum class ControlSize { mini, small, regular, large, extraLarge };

/// A spinner. It turns only while it is on screen, and lets clicks through.
class ZVWaitIndicator : public View {
    Q_OBJECT

public:
    explicit ZVWaitIndicator(ControlSize size, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer timer_;
    int brightestSpoke_ = 0;
};

} // namespace zv
