#include "ui/kit/meters/voice_level.h"

#include "ui/kit/meters/meter_math.h"

#include <cmath>

namespace zv {
namespace {

constexpr double kShortestTau = 0.001;
constexpr double kFirstStepSeconds = 1.0 / 60;

} // namespace

ZVLevelSmoother::ZVLevelSmoother(double tauSeconds, double start)
    : tau(std::max(kShortestTau, tauSeconds)), value(meter_math::unit(start)) {}

double ZVLevelSmoother::step(double input, double dt) {
    const double share = 1 - std::exp(-meter_math::nonNegative(dt) / tau);
    value += (meter_math::unit(input) - value) * share;
    return value;
}

double ZVVoiceLevel::normalized(double rmsDB, double floorDB, double topDB) {
    return meter_math::unit((rmsDB - floorDB) / (topDB - floorDB));
}

void ZVVoiceLevel::push(double level, double at) {
    smoother_.step(level, last_ ? at - *last_ : kFirstStepSeconds);
    last_ = at;
    notifyListeners();
}

} // namespace zv
