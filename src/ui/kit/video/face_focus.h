#pragma once

#include "runtime/clock.h"
#include "runtime/listeners.h"
#include "runtime/task.h"
#include "services/video/face/face_finder.h"
#include "services/video/frames/frame_bus.h"

#include <QPointF>

namespace zv {

class ZVVMetalView;

/// Follows the largest face on a bus with a smoothed point, so that views which fill keep it in sight.
/// Without a face the point drifts back to the middle. Main thread only; the search runs on a worker.
class ZVVFaceFocus : private ZVVFrameSink {
public:
    using Finder = std::function<std::vector<QRectF>(const ZVVFrame&)>;

    explicit ZVVFaceFocus(ZVVBusPtr bus, Finder finder = findFaces, Clock& clock = systemClock());

    /// Steers the view for as long as the result is held.
    [[nodiscard]] Subscription attach(ZVVMetalView& view);

    [[nodiscard]] const ZVVBusPtr& bus() const { return bus_; }
    /// 0 to 1 from the frame's top left.
    [[nodiscard]] QPointF point() const { return point_; }
    [[nodiscard]] std::int64_t searches() const { return searches_; }
    [[nodiscard]] std::int64_t found() const { return found_; }

    double interval = 0.5;   ///< Seconds between searches, at least.
    double smoothing = 0.35; ///< The share of the way that the point moves after each.

private:
    static constexpr QPointF kMiddle{0.5, 0.5};

    void zvvBus(ZVVFrameBus& bus, const ZVVFramePtr& frame, ZVVState state) override;
    Task<> search(ZVVFramePtr frame);

    ZVVBusPtr bus_;
    Finder finder_;
    Clock& clock_;
    QPointF point_ = kMiddle;
    std::int64_t searches_ = 0;
    std::int64_t found_ = 0;
    double lastSearch_ = 0;
    Listeners<QPointF> views_;
    Subscription registration_;
    TaskScope searching_;
};

} // namespace zv
