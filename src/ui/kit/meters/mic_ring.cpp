#include "ui/kit/meters/mic_ring.h"

#include "ui/kit/design/paint.h"
#include "ui/kit/meters/meter_art.h"

#include <cmath>

namespace zv {
namespace {

constexpr double kSmallestHaloChange = 0.01;
/// Blurring is dear, so the glow comes in few enough strengths for all of them to stay cached.
constexpr double kGlowSteps = 24;
constexpr double kTickRadius = 1.5;
constexpr QRectF kUprightTick(-ZVMicRing::tickSize.width() / 2.0, -ZVMicRing::tickOuterRadius,
                              ZVMicRing::tickSize.width(), ZVMicRing::tickSize.height());

constexpr double spreadDiameter(double halo) {
    return ZVMicRing::button + 2 * (3 + 9 * halo);
}

constexpr double glowBlur(double halo) {
    return 7 + 14 * halo;
}

constexpr double glowOpacity(double halo) {
    return 0.22 + 0.3 * halo;
}

} // namespace

ZVMicRingLayerView::ZVMicRingLayerView(ZVMeterSource* source, QWidget* parent) : ZVLayerHostView(parent) {
    setFixedSize(ZVMicRing::box, ZVMicRing::box);
    setOverflow(glowReach(glowBlur(1)) - (ZVMicRing::box - ZVMicRing::button) / 2);
    setSource(source);
}

void ZVMicRingLayerView::setMuted(bool muted) {
    if (std::exchange(muted_, muted) == muted) return;
    liveChanged();
    redraw();
}

void ZVMicRingLayerView::liveChanged() {
    const double db = (source_ ? source_->reading() : ZVMeterReading::silent).sanitized().peakDB;

    QRegion change;
    for (int index = 0; index < ZVMicRing::ticks; ++index) {
        const bool lit = ZVMicRing::lit(index, db, muted_);
        if (lit != shown_[index]) change += placeOfTick(index).mapRect(kUprightTick).toAlignedRect();
        shown_[index] = lit;
    }
    if (!change.isEmpty()) damage(change);

    const double halo = ZVMicRing::halo(db, muted_);
    if (std::abs(halo - halo_) < kSmallestHaloChange) return;
    halo_ = halo;
    redraw();
}

void ZVMicRingLayerView::paint(QPainter& painter) {
    if (!muted_) paintHalo(painter);
    // Pixel for pixel: without smoothing, Qt blends it on this thread rather than in pieces on its pool's.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(), tickArt(painter));
}

void ZVMicRingLayerView::paintTicks(QPainter& painter) const {
    for (int index = 0; index < ZVMicRing::ticks; ++index) {
        const ZVRGB color = shown_[index] ? ZVMicRing::color(index) : ZVVantrell::meterOff;
        painter.fillPath(placeOfTick(index).map(Shape{kUprightTick, kTickRadius}.path()), color.color());
    }
}

const QImage& ZVMicRingLayerView::tickArt(const QPainter& painter) {
    const double scale = deviceScale(painter);
    if (artSize_ != size() || artScale_ != scale) {
        tickArt_ = {};
        artSize_ = size();
        artScale_ = scale;
    }
    QImage& art = tickArt_[shown_.count()];
    if (art.isNull()) art = ZVMeterArt::image(size(), scale, [this](QPainter& painter) { paintTicks(painter); });
    return art;
}

void ZVMicRingLayerView::paintHalo(QPainter& painter) const {
    const Shape disc = Shape::circle(bounds().center(), ZVMicRing::button);
    fillShape(painter, Shape::circle(bounds().center(), spreadDiameter(halo_)), ZVVantrell::copper.opacity(0.18));
    const double glow = std::round(halo_ * kGlowSteps) / kGlowSteps;
    paintGlow(painter, disc, ZVVantrell::copper.opacity(glowOpacity(glow)), glowBlur(glow));
    fillShape(painter, disc, ZVVantrell::copper);
}

QTransform ZVMicRingLayerView::placeOfTick(int index) const {
    return QTransform::fromTranslate(width() / 2.0, height() / 2.0).rotate(ZVMicRing::angle(index));
}

} // namespace zv
