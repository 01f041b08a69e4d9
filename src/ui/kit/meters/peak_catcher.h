#pragma once

#include "runtime/clock.h"
#include "ui/kit/meters/meter_reading.h"

#include <deque>
#include <functional>
#include <optional>

namespace zv {

/// Lets a view that refreshes slowly see the peaks between its reads. It samples at 60 Hz while reads
/// keep coming, and stops by itself half a second after the last.
class ZVPeakCatcher {
public:
    using Source = std::function<std::optional<ZVStereoReading>()>;

    static constexpr double interval = 1.0 / 60;

    explicit ZVPeakCatcher(double windowSeconds, Clock& clock = systemClock())
        : window_(windowSeconds), clock_(clock) {}
    ZVPeakCatcher(const ZVPeakCatcher&) = delete;
    ZVPeakCatcher& operator=(const ZVPeakCatcher&) = delete;

    /// The current averages with the window's highest peaks and any clip; nothing when `source` gives
    /// nothing now. `source` is kept for the sampling, so what it refers to must outlive the catcher.
    std::optional<ZVStereoReading> read(Source source);

    void stop();
    [[nodiscard]] bool isRunning() const { return timer_.isActive(); }

private:
    struct Sample {
        double at;
        ZVStereoReading reading;
    };

    std::optional<ZVStereoReading> sample();
    void tick();

    double window_;
    Clock& clock_;
    Source source_;
    std::deque<Sample> samples_;
    double lastRead_ = 0;
    Timer timer_;
};

} // namespace zv
