#pragma once

#include "runtime/clock.h"
#include "ui/kit/meters/live_value.h"
#include "ui/kit/meters/spectrum_interpolator.h"

#include <functional>

namespace zv {

/// The analyzer's feed: it asks its host for frames while a view wants them, and keeps the latest.
class ZVSpectrumSource : public LiveValue {
public:
    /// `subscribe` switches the engine's analyzer on or off, and is called only on a real change.
    ZVSpectrumSource(bool supported, std::function<void(bool)> subscribe, Clock& clock = systemClock())
        : supported_(supported), switchFeed_(std::move(subscribe)), clock_(clock) {}

    [[nodiscard]] bool supported() const { return supported_; }
    /// Hides the curve at once; the subscription follows at the next `want`.
    void setSupported(bool supported);

    void want(bool wanted);
    [[nodiscard]] bool isSubscribed() const { return subscribed_; }

    /// Dropped unless subscribed. Without a time the frame counts as arriving now.
    void feed(std::span<const std::uint8_t> codes, std::optional<double> at = {});

    [[nodiscard]] ZVSpectrumInterpolator::Levels levels(double at) const { return frames_.levels(at); }
    [[nodiscard]] double alpha(double at) const { return supported_ ? frames_.alpha(at) : 0; }

    [[nodiscard]] double now() const { return clock_.uptime(); }
    [[nodiscard]] Clock& clock() const { return clock_; }

private:
    bool supported_;
    std::function<void(bool)> switchFeed_;
    Clock& clock_;
    bool subscribed_ = false;
    ZVSpectrumInterpolator frames_;
};

} // namespace zv
