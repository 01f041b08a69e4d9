#include "ui/kit/controls/sliders.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kPreferredLength = 120;
constexpr int kSliderHeight = 22;

/// Where a thumb of `thumbLength` begins when it is centred on `fraction` of the track but stays within it.
double thumbStart(double fraction, double trackLength, double thumbLength) {
    return std::min(trackLength - thumbLength, std::max(0.0, fraction * trackLength - thumbLength / 2));
}

} // namespace

ZVSlider::ZVSlider(LiveText label, Binding<double> value, double step, QWidget* parent)
    : UnitControl(std::move(label), std::move(value), step, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOverflow(shadowReach(ZVShadow::thumb));
}

QSize ZVSlider::sizeHint() const {
    return {kPreferredLength, std::max(environment().zvMinHit, kSliderHeight)};
}

void ZVSlider::paint(QPainter& painter) {
    QRectF track = centeredRect(bounds().center(), QSizeF(width(), ZVSize::sliderTrack));
    fillShape(painter, {track, kCapsule}, ZVColor::track);
    track.setWidth(shownValue() * width());
    fillShape(painter, {track, kCapsule}, isEnabled() ? ZVColor::copper : ZVColor::textDim);

    constexpr double kSide = ZVSize::sliderKnob;
    const QRectF thumb(thumbStart(shownValue(), width(), kSide), (height() - kSide) / 2, kSide, kSide);
    paintPlate(painter, thumb, {.radius = kCapsule, .fill = ZVColor::text, .shadow = ZVShadow::thumb});
}

void ZVSlider::dragChanged(const Drag& drag) {
    setValue(drag.position.x() / std::max(width(), 1));
}

ZVFader::ZVFader(LiveText label, Binding<double> value, double step, QWidget* parent)
    : UnitControl(std::move(label), std::move(value), step, parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setOverflow(shadowReach(ZVShadow::thumb));
    setDisabledOpacity(1);
}

QSize ZVFader::sizeHint() const {
    return {ZVSize::faderCap.width(), kPreferredLength};
}

void ZVFader::paint(QPainter& painter) {
    fillShape(painter, {centeredRect(bounds().center(), QSizeF(ZVSize::sliderTrack, height())), kCapsule},
              ZVColor::track);
    const QRectF cap(QPointF(0, thumbStart(1 - shownValue(), height(), ZVSize::faderCap.height())), ZVSize::faderCap);
    paintPlate(painter, cap, {.radius = ZVRadius::faderCap, .fill = ZVColor::faderCap, .shadow = ZVShadow::thumb});
}

void ZVFader::dragChanged(const Drag& drag) {
    setValue(1 - drag.position.y() / std::max(height(), 1));
}

} // namespace zv
