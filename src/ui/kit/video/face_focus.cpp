#include "ui/kit/video/face_focus.h"

#include "runtime/background.h"
#include "ui/kit/video/picture_view.h"

#include <algorithm>

namespace zv {
namespace {

/// The eyes lie this share of a face's height above its middle.
constexpr double kEyeLine = 0.1;

QPointF eyesOfLargest(const std::vector<QRectF>& faces) {
    const QRectF largest = std::ranges::max(faces, {}, [](const QRectF& face) { return face.width() * face.height(); });
    return largest.center() - QPointF(0, kEyeLine * largest.height());
}

} // namespace

ZVVFaceFocus::ZVVFaceFocus(ZVVBusPtr bus, Finder finder, Clock& clock)
    : bus_(std::move(bus)), finder_(std::move(finder)), clock_(clock), registration_(bus_->addSink(*this)) {}

Subscription ZVVFaceFocus::attach(ZVVMetalView& view) {
    view.setFocusPoint(point_);
    return views_.add([&view](QPointF point) { view.setFocusPoint(point); });
}

void ZVVFaceFocus::zvvBus(ZVVFrameBus&, const ZVVFramePtr& frame, ZVVState state) {
    const double now = clock_.uptime();
    if (state != ZVVState::live || !frame || !searching_.isIdle() || now - lastSearch_ < interval) return;
    lastSearch_ = now;
    ++searches_;
    searching_.startNow([this, frame] { return search(frame); });
}

Task<> ZVVFaceFocus::search(ZVVFramePtr frame) {
    const auto faces = co_await inBackground([finder = finder_, frame] { return finder(*frame); });
    if (!faces.empty()) ++found_;
    const QPointF target = faces.empty() ? kMiddle : eyesOfLargest(faces);
    point_ += (target - point_) * smoothing;
    views_.notify(point_);
}

} // namespace zv
