#include "services/video/frames/display_delay.h"

namespace zv {
namespace {

constexpr double kTickSeconds = 0.004;
constexpr std::size_t kQueuedFrames = 96;

} // namespace

ZVVDelay::ZVVDelay(ZVVBusPtr bus, Clock& clock)
    : bus_(std::move(bus)),
      clock_(clock),
      queue_(zvv_fq_init<ZVVFramePtr>(kQueuedFrames)),
      timer_(clock.every(kTickSeconds, [this] { tick(); })) {}

void ZVVDelay::push(ZVVFramePtr frame) {
    const double arrival = frame->arrival;
    zvv_fq_push(queue_, std::move(frame), arrival);
}

void ZVVDelay::clear() {
    zvv_fq_clear(queue_);
    lastShownSeq_ = 0;
}

void ZVVDelay::shutdown() {
    timer_.cancel();
    clear();
}

void ZVVDelay::tick() {
    const double now = clock_.uptime();
    estimator_.c.hold_on_play = holdOnPlay;
    zvv_dv_set(estimator_, aLogic, lvOverride >= 0 ? lvOverride : lvEstimate, manualShift);
    const double delay = zvv_dv_at(estimator_, now);
    const auto* due = zvv_fq_pick(queue_, now, delay, zvv_dv_floor(estimator_, now));
    if (due && due->frame->seq != lastShownSeq_) {
        lastShownSeq_ = due->frame->seq;
        ++shown_;
        bus_->publish(due->frame);
    }
    zvv_fq_trim(queue_, now - zvv_dv_keep_s(estimator_));
}

} // namespace zv
