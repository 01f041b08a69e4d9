#pragma once

#include "ui/kit/design/view.h"

namespace zv {

/// A small window with an arrow that points at a control. It opens below the control, or above it when
/// the screen ends there, inherits its environment, and closes on Escape or a click outside.
class Popover : public View {
    Q_OBJECT

public:
    using MakeContent = std::function<QWidget*()>;

    /// Shows a pop-over, with fresh content each time, while `open` is true and `anchor` is visible.
    /// When the user dismisses it, `open` is set to false.
    static void attach(QWidget* anchor, Binding<bool> open, MakeContent makeContent);

    /// Opens one now. It follows the size of `content` and deletes itself when it closes.
    static Popover* open(QWidget* anchor, QWidget* content);

Q_SIGNALS:
    void dismissed();

protected:
    void paint(QPainter& painter) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Popover(QWidget* anchor, QWidget* content);

    void place();
    [[nodiscard]] QPainterPath outline() const;

    bool below_ = true;
    int arrowX_ = 0;
};

} // namespace zv
