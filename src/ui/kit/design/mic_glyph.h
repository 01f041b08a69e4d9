#pragma once

// What the large and the small talk button share.

#include "ui/kit/design/view.h"

namespace zv {

/// The outline of a microphone, for its user to stroke.
struct ZVMicGlyph {
    bool slash = false;

    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};

/// The round lock badge of a latched control, filling `rect`.
void paintLatchBadge(QPainter& painter, const QRectF& rect);

/// The same badge as a view. Decorative: the control under it describes the latched state.
class ZVLatchBadge : public Canvas {
public:
    explicit ZVLatchBadge(int size, QWidget* parent = nullptr);
};

} // namespace zv
