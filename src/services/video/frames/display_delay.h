#pragma once

#include "runtime/clock.h"
#include "services/video/core/delay_estimator.h"
#include "services/video/core/frame_queue.h"
#include "services/video/frames/frame_bus.h"

namespace zv {

/// Paces received frames onto a bus, late enough to match the audio while that plays.
/// Times are seconds of the clock's uptime. Main thread only.
class ZVVDelay {
public:
    explicit ZVVDelay(ZVVBusPtr bus, Clock& clock = systemClock());

    void push(ZVVFramePtr frame);
    void clear();
    /// Nothing is published afterwards.
    void shutdown();

    void playAtHostTime(double time) { zvv_dv_play(estimator_, time); }
    void stopAtHostTime(double time) { zvv_dv_stop(estimator_, time); }

    [[nodiscard]] double currentDv() const { return estimator_.dv; }
    [[nodiscard]] bool playing() const { return estimator_.playing; }
    [[nodiscard]] std::size_t queued() const { return zvv_fq_count(queue_); }
    [[nodiscard]] std::uint64_t shown() const { return shown_; }

    double aLogic = 0; ///< The audio latency to match.
    double manualShift = 0;
    double lvEstimate = 0.08; ///< The video's own latency, as the link measures it.
    double lvOverride = -1;   ///< Replaces the estimate unless it is negative.
    bool holdOnPlay = false;

private:
    void tick();

    ZVVBusPtr bus_;
    Clock& clock_;
    zvv_dv estimator_ = zvv_dv_init();
    zvv_fq<ZVVFramePtr> queue_;
    std::uint64_t lastShownSeq_ = 0;
    std::uint64_t shown_ = 0;
    Timer timer_;
};

} // namespace zv
