#include "ui/kit/meters/meter_source.h"

namespace zv {
namespace {

/// A feed in the same frame has already moved the meter.
constexpr double kShortestStep = 0.015;

using HoldAges = std::array<double, 2>;

bool clipped(const ZVMeterReading& reading) {
    return reading.clip;
}

bool clipped(const ZVStereoReading& reading) {
    return reading.clip();
}

bool stillMoves(const ZVMeterReading& shownReading, const ZVMeterReading& targetReading) {
    const ZVMeterReading shown = shownReading.sanitized();
    const ZVMeterReading target = targetReading.sanitized();
    const bool holding = shown.holdDB > shown.peakDB && shown.holdDB > target.holdDB;
    return target.peakDB < shown.peakDB || target.rmsDB < shown.rmsDB || holding;
}

bool stillMoves(const ZVStereoReading& shown, const ZVStereoReading& target) {
    return stillMoves(shown.left, target.left) || stillMoves(shown.right, target.right);
}

ZVMeterReading stepped(const ZVMeterBallistics& ballistics, const ZVMeterReading& shown, const ZVMeterReading& target,
                       double dt, HoldAges& ages) {
    return ballistics.step(shown, target, dt, ages[0]);
}

ZVStereoReading stepped(const ZVMeterBallistics& ballistics, const ZVStereoReading& shown,
                        const ZVStereoReading& target, double dt, HoldAges& ages) {
    return {ballistics.step(shown.left, target.left, dt, ages[0]),
            ballistics.step(shown.right, target.right, dt, ages[1])};
}

} // namespace

template <typename Reading>
BallisticMeterSource<Reading>::BallisticMeterSource(const Reading& first, ZVMeterClock& clock)
    : clock_(clock), reading_(first), clip_(clipped(first)) {}

template <typename Reading>
void BallisticMeterSource<Reading>::feed(const Reading& fed, std::optional<double> at) {
    if (!at) {
        target_.reset();
        lastAt_.reset();
        holdAges_ = {};
        show(fed);
        return;
    }
    target_ = fed;
    const Reading next = advanceTo(*at);
    if (stillMoves(next, fed)) clock_.add(*this);
    show(next);
}

template <typename Reading>
void BallisticMeterSource<Reading>::settle(double now) {
    if (!target_ || (lastAt_ && now - *lastAt_ < kShortestStep)) return;
    if (const Reading next = advanceTo(now); next != reading_) show(next);
}

template <typename Reading>
bool BallisticMeterSource<Reading>::isSettling() const {
    return target_ && stillMoves(reading_, *target_);
}

template <typename Reading>
Reading BallisticMeterSource<Reading>::advanceTo(double now) {
    const double dt = now - lastAt_.value_or(now);
    lastAt_ = now;
    return stepped(ballistics, reading_, *target_, dt, holdAges_);
}

template <typename Reading>
void BallisticMeterSource<Reading>::show(const Reading& reading) {
    reading_ = reading;
    clip_.set(clipped(reading));
    notifyListeners();
}

template class BallisticMeterSource<ZVMeterReading>;
template class BallisticMeterSource<ZVStereoReading>;

} // namespace zv
