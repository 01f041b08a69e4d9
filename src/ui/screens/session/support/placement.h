#pragma once

#include <QRect>

#include <functional>

class QWidget;

namespace zv {

/// Gives a view's frame from the size of its parent.
using PlacementRule = std::function<QRect(QSize area)>;

/// Puts `view` into `area`, over its earlier children, where `rule` says. The rule runs again when the area's
/// size, the size that a child asks for, or the observable state that it read changes.
void placeIn(QWidget* area, QWidget* view, PlacementRule rule);
/// Makes `view` fill `area`.
void placeOver(QWidget* area, QWidget* view);

/// What `view` asks for, wrapped if it has to be to keep within `width`.
[[nodiscard]] QSize sizeWithin(const QWidget* view, int width);

} // namespace zv
