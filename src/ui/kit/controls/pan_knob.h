#pragma once

#include "ui/kit/design/draggable.h"

namespace zv {

/// A channel's pan, -64...63, with its position as a caption. A double click centres it.
class ZVPanKnob : public Draggable {
    Q_OBJECT

public:
    static constexpr int size = 34;

    ZVPanKnob(LiveText label, Binding<int> value, OnEditing onEditing = {}, QWidget* parent = nullptr);

    [[nodiscard]] static QString caption(int pan, bool numbers, bool dragging);

    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override { return {{0, 0, size, size}, kCapsule}; }
    [[nodiscard]] Shape hitShape() const override { return focusShape(); }
    void dragChanged(const Drag& drag) override;
    void dragEnded(const Drag& drag) override;
    bool arrowPressed(Qt::Key key) override;

private:
    /// Rounds and limits `pan`.
    void setPan(double pan);
    void scrollBy(double amount);

    Binding<int> value_;
    OnEditing onEditing_;
    std::optional<int> start_; ///< The pan when the running drag began.
    double wheel_ = 0;         ///< Scrolling that has not made a whole step yet.
};

} // namespace zv
