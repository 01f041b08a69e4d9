#include "ui/kit/notepad/zoom_model.h"

#include <algorithm>
#include <cmath>

namespace zv {

int ZVNoteZoomState::percent() const {
    return static_cast<int>(std::lround(scale * 100));
}

namespace ZVNoteZoomMath {
namespace {

constexpr double kSameScale = 0.001;

double placeAlongAxis(double candidate, double content, double viewport) {
    return content <= viewport ? (viewport - content) * 0.5 : std::clamp(candidate, viewport - content, 0.0);
}

} // namespace

double clamp(double scale) {
    return std::isnan(scale) ? minScale : std::clamp(scale, minScale, maxScale);
}

double fitScale(QSizeF image, QSizeF viewport) {
    const bool usable = image.width() > 0 && image.height() > 0 && viewport.width() > 0 && viewport.height() > 0;
    return usable ? clamp(std::min({viewport.width() / image.width(), viewport.height() / image.height(), 1.0})) : 1;
}

QPointF clampOrigin(QPointF origin, double scale, QSizeF image, QSizeF viewport) {
    return {placeAlongAxis(origin.x(), scale * image.width(), viewport.width()),
            placeAlongAxis(origin.y(), scale * image.height(), viewport.height())};
}

double wheelFactor(double delta) {
    constexpr double kLargestDelta = 60;
    return std::exp(std::clamp(delta, -kLargestDelta, kLargestDelta) * 0.01);
}

ZVNoteZoomState fit(QSizeF image, QSizeF viewport) {
    const double scale = fitScale(image, viewport);
    return {scale, clampOrigin({}, scale, image, viewport), true};
}

ZVNoteZoomState zoom(const ZVNoteZoomState& state, double to, QPointF around, QSizeF image, QSizeF viewport) {
    const double scale = clamp(to);
    return {scale, clampOrigin(around - (around - state.origin) / state.scale * scale, scale, image, viewport), false};
}

ZVNoteZoomState pan(const ZVNoteZoomState& state, QPointF by, QSizeF image, QSizeF viewport) {
    return {state.scale, clampOrigin(state.origin + by, state.scale, image, viewport), state.isFit};
}

ZVNoteZoomState toggle(const ZVNoteZoomState& state, QPointF at, QSizeF image, QSizeF viewport) {
    const ZVNoteZoomState fitted = fit(image, viewport);
    const bool zoomed = !state.isFit && std::abs(state.scale - fitted.scale) > kSameScale;
    const bool fitsAtActualSize = std::abs(fitted.scale - 1) < kSameScale;
    return zoomed || fitsAtActualSize ? fitted : zoom(state, 1, at, image, viewport);
}

ZVNoteZoomState resized(const ZVNoteZoomState& state, QSizeF image, QSizeF viewport) {
    return state.isFit ? fit(image, viewport) : pan(state, {}, image, viewport);
}

} // namespace ZVNoteZoomMath

QRectF ZVNoteZoomGeometry::loupeRect(const QRectF& in) {
    constexpr double kSide = 24;
    constexpr double kMargin = 8;
    return {in.right() - kMargin - kSide, in.bottom() - kMargin - kSide, kSide, kSide};
}

void ZVNoteZoomModel::setViewport(QSizeF size) {
    const bool first = viewport().isNull();
    if (size.isEmpty() || !viewport_.set(size)) return;
    state_ = first ? ZVNoteZoomMath::fit(image_, size) : ZVNoteZoomMath::resized(state(), image_, size);
}

void ZVNoteZoomModel::wheel(double delta, QPointF at) {
    zoomTo(state().scale * ZVNoteZoomMath::wheelFactor(delta), at);
}

void ZVNoteZoomModel::magnify(double magnification, QPointF at) {
    constexpr double kLeastFactor = 0.1;
    zoomTo(state().scale * std::max(1 + magnification, kLeastFactor), at);
}

void ZVNoteZoomModel::drag(QPointF movement) {
    state_ = ZVNoteZoomMath::pan(state(), movement, image_, viewport());
}

void ZVNoteZoomModel::doubleClick(QPointF at) {
    state_ = ZVNoteZoomMath::toggle(state(), at, image_, viewport());
}

void ZVNoteZoomModel::zoomIn() {
    zoomTo(state().scale * ZVNoteZoomMath::step, center());
}

void ZVNoteZoomModel::zoomOut() {
    zoomTo(state().scale / ZVNoteZoomMath::step, center());
}

void ZVNoteZoomModel::fit() {
    state_ = ZVNoteZoomMath::fit(image_, viewport());
}

void ZVNoteZoomModel::zoomTo(double scale, QPointF around) {
    state_ = ZVNoteZoomMath::zoom(state(), scale, around, image_, viewport());
}

QPointF ZVNoteZoomModel::center() const {
    return QRectF({}, viewport()).center();
}

} // namespace zv
