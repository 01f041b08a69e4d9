#pragma once

#include "ui/screens/session/stage/floating_tile.h"
#include "ui/screens/session/stage/stage_context.h"

namespace zv {

/// The producer's face over their screen share. It keeps clear of a self view in the same corner, and
/// shows itself only while there is such a face.
class ShareFaceCircle : public FloatingTile {
public:
    explicit ShareFaceCircle(StageContext context);

protected:
    [[nodiscard]] QRect restingFrame(QSize stage) const override;
    void dropped(StageCorner corner) override { context_.view.faceCorner = corner; }
    [[nodiscard]] Shape hitShape() const override { return {bounds(), kCapsule}; }
    void paint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    StageContext context_;
    QWidget* face_;
};

} // namespace zv
