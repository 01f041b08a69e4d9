#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace zv::test {

/// A mouse whose events enter through the window, so that hit testing, grabs, hover and focus are real.
/// Its clock moves only when it is told to, and each step settles the views.
class Pointer {
public:
    /// Without a `point`, the middle of the widget.
    Pointer& moveTo(const QWidget* widget, std::optional<QPoint> point = {});
    Pointer& moveBy(int dx, int dy);
    Pointer& press(Qt::KeyboardModifiers modifiers = {});
    Pointer& release();
    Pointer& click() { return press().release(); }
    Pointer& click(const QWidget* widget) { return moveTo(widget).click(); }
    Pointer& dragBy(int dx, int dy) { return press().moveBy(dx, dy).release(); }
    /// Positive notches turn the wheel away from the user.
    Pointer& wheel(double notches);
    Pointer& wait(int milliseconds);

private:
    void send(QEvent::Type type, Qt::MouseButton button);

    QPointer<QWindow> window_;
    QPoint position_;
    Qt::MouseButtons buttons_;
    Qt::KeyboardModifiers modifiers_;
    int milliseconds_ = 10'000;
};

} // namespace zv::test
