#pragma once

#include "runtime/observation.h"
#include "ui/kit/meters/meter_ballistics.h"
#include "ui/kit/meters/meter_clock.h"

#include <array>
#include <optional>

namespace zv {

/// Carries levels from whoever measures them to the meters that show them, and lets them fall smoothly
/// in between. Only `clip` is observable: a moving level reaches its listeners and nothing else.
template <typename Reading>
class BallisticMeterSource final : public ZVBallisticSource {
public:
    explicit BallisticMeterSource(const Reading& first = Reading::silent, ZVMeterClock& clock = ZVMeterClock::shared());

    /// With a time, an uptime of the meter clock, the shown reading follows by the ballistics.
    /// Without one it becomes `fed` at once.
    void feed(const Reading& fed, std::optional<double> at = {});

    /// What the meters show.
    [[nodiscard]] const Reading& reading() const { return reading_; }
    /// What was last fed.
    [[nodiscard]] Reading raw() const { return target_.value_or(reading_); }
    [[nodiscard]] bool clip() const { return clip_.get(); }

    void settle(double now) override;
    [[nodiscard]] bool isSettling() const override;

    ZVMeterBallistics ballistics = ZVMeterBallistics::logic;

private:
    Reading advanceTo(double now);
    void show(const Reading& reading);

    ZVMeterClock& clock_;
    Reading reading_;
    Observable<bool> clip_;
    std::optional<Reading> target_;
    std::optional<double> lastAt_;
    std::array<double, 2> holdAges_{}; ///< One a channel.
};

using ZVMeterSource = BallisticMeterSource<ZVMeterReading>;
using ZVStereoSource = BallisticMeterSource<ZVStereoReading>;

extern template class BallisticMeterSource<ZVMeterReading>;
extern template class BallisticMeterSource<ZVStereoReading>;

} // namespace zv
