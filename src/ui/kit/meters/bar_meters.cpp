#include "ui/kit/meters/bar_meters.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/meters/meter_art.h"
#include "ui/kit/meters/meter_geometry.h"
#include "ui/kit/meters/meter_marks.h"

namespace zv {
namespace {

using ZVMeterGeometry::Parts;

/// The vertical cover reaches a little beyond its bar, to hide the art's soft edge.
constexpr double kCoverOverlap = 0.5;

QRegion regionOf(const std::optional<QRectF>& rect, double overlap = 0) {
    return rect ? rect->adjusted(-overlap, -overlap, overlap, overlap).toAlignedRect() : QRect();
}

/// Where a bar looks different once its cover and tick have moved.
QRegion changeBetween(const Parts& before, const Parts& after, double overlap) {
    QRegion region;
    if (before.tick != after.tick) region += regionOf(before.tick) + regionOf(after.tick);
    if (before.cover != after.cover) {
        const QRect strip = (regionOf(before.cover) ^ regionOf(after.cover)).boundingRect();
        region += regionOf(strip, overlap);
    }
    return region;
}

Parts partsOf(QSize size, const ZVMeterReading& reading) {
    return ZVMeterGeometry::horizontal(size, reading, ZVMeterScale::bridge());
}

Parts partsOf(const QRectF& bar, const ZVMeterReading& reading) {
    return ZVMeterGeometry::vertical(bar, reading, ZVMeterScale::vertical());
}

void paintParts(QPainter& painter, const Parts& parts, const ZVRGB& coverColor) {
    if (parts.cover) painter.fillRect(*parts.cover + QMarginsF(1, 1, 1, 1) * kCoverOverlap, coverColor.color());
    if (parts.tick) painter.fillRect(*parts.tick, ZVColor::text.color());
}

} // namespace

ZVHMeterLayerView::ZVHMeterLayerView(ZVMeterSource* source, LiveText label, const ZVHMeterStyle& style,
                                     MeterValueText valueText, QWidget* parent)
    : ZVLiveMeterView(std::move(label), parent), style_(style), valueText_(std::move(valueText)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMeterStyle(style);
    setSource(source);
}

void ZVHMeterLayerView::setMeterStyle(const ZVHMeterStyle& style) {
    setFixedHeight(qCeil(style.height));
    if (std::exchange(style_, style) == style) return;
    discardArt();
    update();
}

void ZVHMeterLayerView::liveChanged() {
    if (!source_) return;
    const ZVMeterReading before = std::exchange(shown_, source_->reading());
    const QRegion change = changeBetween(partsOf(size(), before), partsOf(size(), shown_), 0);
    if (!change.isEmpty()) damage(change);
    announceValue();
}

void ZVHMeterLayerView::paint(QPainter& painter) {
    const auto [cover, tick] = partsOf(size(), shown_);
    const QPainterPath outline = Shape{bounds(), style_.radius}.path();
    const auto fillWithin = [&](const QRectF& part, const ZVRGB& color) {
        painter.setClipRect(part);
        painter.fillPath(outline, color.color());
    };

    // The art stops where the cover begins: laid over it, the cover would let its soft corners show.
    painter.setClipRect(QRectF(0, 0, cover ? cover->left() : width(), height()));
    paintArt(painter, [this](QPainter& art) { ZVMeterArt::horizontal(art, size(), style_, ZVMeterScale::bridge()); });
    if (cover) fillWithin(*cover, style_.gapColor);
    if (tick) fillWithin(*tick, ZVColor::text);
}

ZVHMeter::ZVHMeter(ZVMeterSource* source, LiveText label, const ZVHMeterStyle& style, bool showsTicks,
                   MeterValueText valueText, QWidget* parent)
    : View(parent), bar_(new ZVHMeterLayerView(source, std::move(label), style, std::move(valueText))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLayout(column({.spacing = 2}, {bar_, showsTicks ? new ZVHMeterTicks : nullptr}));
}

ZVVMeter::ZVVMeter(ZVStereoSource* source, LiveText label, const ZVVMeterStyle& style, MeterValueText valueText,
                   QWidget* parent)
    : ZVLiveMeterView(std::move(label), parent), style_(style), valueText_(std::move(valueText)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setMeterStyle(style);
    setSource(source);
}

void ZVVMeter::setMeterStyle(const ZVVMeterStyle& style) {
    setFixedWidth(qCeil(style.totalWidth()));
    if (std::exchange(style_, style) == style) return;
    discardArt();
    update();
}

void ZVVMeter::liveChanged() {
    if (!source_) return;
    const ZVStereoReading before = std::exchange(shown_, source_->reading());
    const auto [left, right] = ZVMeterGeometry::pairBars(height(), style_);
    const QRegion change = changeBetween(partsOf(left, before.left), partsOf(left, shown_.left), kCoverOverlap) +
                           changeBetween(partsOf(right, before.right), partsOf(right, shown_.right), kCoverOverlap);
    if (!change.isEmpty()) damage(change);
    announceValue();
}

void ZVVMeter::paint(QPainter& painter) {
    const std::array<QRectF, 2> bars = ZVMeterGeometry::pairBars(height(), style_);
    paintArt(painter, [&](QPainter& art) {
        for (const QRectF& bar : bars) ZVMeterArt::vertical(art, bar, style_, ZVMeterScale::vertical());
    });
    paintParts(painter, partsOf(bars[0], shown_.left), style_.gapColor);
    paintParts(painter, partsOf(bars[1], shown_.right), style_.gapColor);
}

} // namespace zv
