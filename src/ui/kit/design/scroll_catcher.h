#pragma once

// Hands the scroll wheel over a control to that control, so that an enclosing list does not scroll too.
// An amount is in points, 8 for a notch, and positive when the wheel or the fingers move away from the
// user, whatever the scrolling direction of the desktop. Nothing is caught in a static rendering.

#include <QPointF>

#include <functional>

class QWidget;

namespace zv {

void zvOnScroll(QWidget* widget, std::function<void(double amount)> onScroll);

/// `onScrollAt` returns whether it used the event; if not, the event goes on.
void zvOnScrollAt(QWidget* widget, std::function<bool(QPointF position, double amount)> onScrollAt);

} // namespace zv
