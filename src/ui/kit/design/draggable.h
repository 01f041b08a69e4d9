#pragma once

#include "ui/kit/design/click_counter.h"
#include "ui/kit/design/view.h"

namespace zv {

/// A view that is set by dragging. A press already begins the drag, and every drag that began ends,
/// also when the view is hidden or loses the pointer.
class Draggable : public View {
    Q_OBJECT

public:
    /// Told true when a drag begins and false when it ends.
    using OnEditing = std::function<void(bool)>;

protected:
    struct Drag {
        QPointF position;    ///< In the view.
        QPointF translation; ///< Since the press, on the screen, so a view that moves does not disturb it.
        Qt::KeyboardModifiers modifiers;
        std::optional<double> time; ///< Seconds since the system started; none for a drag that was cut short.
    };

    explicit Draggable(QWidget* parent);

    [[nodiscard]] virtual Shape hitShape() const { return {bounds()}; }
    /// Called for the press and for every move.
    virtual void dragChanged(const Drag& drag) = 0;
    virtual void dragEnded(const Drag&) {}
    /// Returns whether the view used the arrow key.
    virtual bool arrowPressed(Qt::Key) { return false; }

    /// Counts a drag that ended after `travel` points as a click if it hardly moved; true for a double click.
    [[nodiscard]] bool completesDoubleClick(const Drag& drag, double travel);

    /// Writes to the host, which may delete the view in return.
    template <typename T>
    void write(const Binding<T>& binding, std::type_identity_t<T> value) {
        redraw();
        callHost(binding.set, value);
    }

    /// Tells the host that a drag began or ended; false if the host deleted the view in return.
    [[nodiscard]] bool reportEditing(const OnEditing& onEditing, bool editing);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] Drag dragOf(const QMouseEvent* event) const;

    std::optional<QPointF> pressedAt_;
    ZVClickCounter clicks_;
};

/// +1 for the up arrow, -1 for the down arrow, otherwise 0.
[[nodiscard]] constexpr int verticalStep(Qt::Key key) {
    return (key == Qt::Key_Up ? 1 : 0) - (key == Qt::Key_Down ? 1 : 0);
}

/// +1 for the right arrow, -1 for the left arrow, otherwise 0.
[[nodiscard]] constexpr int horizontalStep(Qt::Key key) {
    return (key == Qt::Key_Right ? 1 : 0) - (key == Qt::Key_Left ? 1 : 0);
}

} // namespace zv
