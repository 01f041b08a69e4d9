#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/meters/bitmap.h"
#include "ui/kit/meters/live_listener.h"

#include <QImage>

#include <functional>
#include <limits>
#include <optional>

namespace zv {

/// The base of every view that moves many times a second. It listens to its source instead of
/// observing it, repaints only what changed, and lets the pointer through to what lies behind.
/// A still rendering is the same paint code over the current value.
class ZVLayerHostView : public View, public ZVLiveListener {
protected:
    explicit ZVLayerHostView(QWidget* parent);

    /// The picture changed within `region`: counts one draw and one write burst.
    void damage(const QRegion& region);

    [[nodiscard]] bool isStill() const { return still_; }

    /// For `paint`: whether the running repaint touches `part`.
    [[nodiscard]] bool needsPaint(const QRectF& part) const;

    void environmentChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool still_ = false;
    std::optional<QRect> repainting_;
};

/// A meter that assistive technologies see as a level indicator.
class ZVLiveMeterView : public ZVLayerHostView {
public:
    [[nodiscard]] Accessibility accessibility() override;

    /// The view as it is now, on the surface colour.
    [[nodiscard]] std::optional<ZVBitmap> snapshot(double scale);

protected:
    ZVLiveMeterView(LiveText label, QWidget* parent);

    [[nodiscard]] virtual QString valueText() const = 0;

    /// Announces the value if it changed, at most four times a second however fast the meter moves.
    void announceValue();

    /// Draws the art at the origin. `draw` runs again only for another size or display scale.
    void paintArt(QPainter& painter, const std::function<void(QPainter&)>& draw);
    void discardArt() { art_ = {}; }

private:
    QImage art_;
    QSize artSize_;
    QString lastValueText_;
    double lastValueTime_ = -std::numeric_limits<double>::infinity();
};

} // namespace zv
