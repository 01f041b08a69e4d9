#pragma once

// The geometry of the image viewer. At scale 1 a pixel of the image covers a point of the viewport.

#include "runtime/observation.h"

#include <QRectF>

namespace zv {

struct ZVNoteZoomState {
    double scale = 1;
    QPointF origin = {}; ///< of the image's top left corner in the viewport
    bool isFit = true;   ///< follows the viewport's size

    [[nodiscard]] int percent() const;

    bool operator==(const ZVNoteZoomState&) const = default;
};

namespace ZVNoteZoomMath {

inline constexpr double minScale = 0.25;
inline constexpr double maxScale = 8;
inline constexpr double step = 1.25;

[[nodiscard]] double clamp(double scale);
/// Never enlarges.
[[nodiscard]] double fitScale(QSizeF image, QSizeF viewport);
/// Along each axis, centres an image that fits, and lets a larger one leave no gap.
[[nodiscard]] QPointF clampOrigin(QPointF origin, double scale, QSizeF image, QSizeF viewport);
[[nodiscard]] double wheelFactor(double delta);

[[nodiscard]] ZVNoteZoomState fit(QSizeF image, QSizeF viewport);
/// Keeps the point of the image that lies under `around` in place.
[[nodiscard]] ZVNoteZoomState zoom(const ZVNoteZoomState& state, double to, QPointF around, QSizeF image,
                                   QSizeF viewport);
[[nodiscard]] ZVNoteZoomState pan(const ZVNoteZoomState& state, QPointF by, QSizeF image, QSizeF viewport);
/// Between the fitted view and the actual size.
[[nodiscard]] ZVNoteZoomState toggle(const ZVNoteZoomState& state, QPointF at, QSizeF image, QSizeF viewport);
[[nodiscard]] ZVNoteZoomState resized(const ZVNoteZoomState& state, QSizeF image, QSizeF viewport);

} // namespace ZVNoteZoomMath

namespace ZVNoteZoomGeometry {
/// The corner of an image in a note that opens the viewer.
[[nodiscard]] QRectF loupeRect(const QRectF& in);
} // namespace ZVNoteZoomGeometry

/// The state of one open viewer. A gesture that changes nothing notifies nobody.
class ZVNoteZoomModel {
public:
    explicit ZVNoteZoomModel(QSizeF image) : image_(image) {}

    [[nodiscard]] QSizeF image() const { return image_; }
    [[nodiscard]] QSizeF viewport() const { return viewport_(); }
    [[nodiscard]] ZVNoteZoomState state() const { return state_(); }

    /// An empty size is ignored.
    void setViewport(QSizeF size);

    void wheel(double delta, QPointF at);
    /// 0 is no change.
    void magnify(double magnification, QPointF at);
    void drag(QPointF movement);
    void doubleClick(QPointF at);
    void zoomIn();
    void zoomOut();
    void fit();

private:
    void zoomTo(double scale, QPointF around);
    [[nodiscard]] QPointF center() const;

    const QSizeF image_;
    Observable<QSizeF> viewport_{QSizeF(0, 0)};
    Observable<ZVNoteZoomState> state_;
};

} // namespace zv
