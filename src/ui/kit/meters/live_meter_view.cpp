#include "ui/kit/meters/live_meter_view.h"

#include "runtime/clock.h"
#include "ui/kit/meters/layer_batch.h"
#include "ui/kit/meters/meter_art.h"

#include <QPaintEvent>

namespace zv {

ZVLayerHostView::ZVLayerHostView(QWidget* parent) : View(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibility({.hidden = true});
}

void ZVLayerHostView::damage(const QRegion& region) {
    ++ZVMeterStats::draws;
    ZVLayerBatch::damage(*this, region);
}

void ZVLayerHostView::environmentChanged() {
    View::environmentChanged();
    still_ = environment().zvStaticRendering;
}

void ZVLayerHostView::paintEvent(QPaintEvent* event) {
    if (still_) ++ZVMeterStats::draws;
    repainting_ = event->rect();
    View::paintEvent(event);
    repainting_.reset();
}

bool ZVLayerHostView::needsPaint(const QRectF& part) const {
    return !repainting_ || repainting_->intersects(part.toAlignedRect());
}

ZVLiveMeterView::ZVLiveMeterView(LiveText label, QWidget* parent) : ZVLayerHostView(parent) {
    followName(std::move(label));
}

Accessibility ZVLiveMeterView::accessibility() {
    return {.role = QAccessible::ProgressBar, .value = valueText()};
}

std::optional<ZVBitmap> ZVLiveMeterView::snapshot(double scale) {
    return ZVBitmap::from(ZVMeterArt::image(size(), scale, [this](QPainter& painter) {
        painter.fillRect(rect(), ZVPalette::surface.color());
        paint(painter);
    }));
}

void ZVLiveMeterView::announceValue() {
    constexpr double kShortestPause = 0.25;
    if (!QAccessible::isActive()) return;
    const double now = systemClock().uptime();
    if (now - lastValueTime_ < kShortestPause) return;
    lastValueTime_ = now;

    const QString text = valueText();
    if (std::exchange(lastValueText_, text) == text) return;
    QAccessibleValueChangeEvent change(this, text);
    QAccessible::updateAccessibility(&change);
}

void ZVLiveMeterView::paintArt(QPainter& painter, const std::function<void(QPainter&)>& draw) {
    const double scale = deviceScale(painter);
    if (art_.isNull() || artSize_ != size() || art_.devicePixelRatio() != scale) {
        art_ = ZVMeterArt::image(size(), scale, draw);
        artSize_ = size();
    }
    painter.drawImage(QPointF(), art_);
}

} // namespace zv
