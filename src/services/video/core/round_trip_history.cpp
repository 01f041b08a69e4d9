#include "services/video/core/round_trip_history.h"

#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr double kQuartersPerSecond = 4;

std::int64_t wholeBelow(double value) {
    return saturate(std::floor(value));
}

/// The slot of a ring that belongs to `index`, emptied if it belonged to another.
template <class Ring>
auto& claim(Ring& ring, std::int64_t index) {
    auto& slot = ring[static_cast<std::uint64_t>(index) % ring.size()];
    if (slot.index != index) slot = {.index = index};
    return slot;
}

double lower(double lowestOrNone, double value) {
    return lowestOrNone <= 0 ? value : std::min(lowestOrNone, value);
}

} // namespace

void RoundTripHistory::add(double time, double roundTripMs) {
    samples_[nextSample_] = {time, roundTripMs};
    nextSample_ = (nextSample_ + 1) % samples_.size();
    Second& second = claim(seconds_, wholeBelow(time));
    second.lowestMs = lower(second.lowestMs, roundTripMs);
}

double RoundTripHistory::recentMinimum(double time, double windowSeconds) const {
    double lowest = -1;
    for (const Sample& sample : samples_) {
        if (time - sample.time <= windowSeconds) lowest = lower(lowest, sample.ms);
    }
    return lowest;
}

double RoundTripHistory::base(double time, double windowSeconds) const {
    const std::int64_t last = wholeBelow(time);
    const std::int64_t first = last - saturate(std::ceil(windowSeconds));
    double lowest = -1;
    for (const Second& second : seconds_) {
        if (second.index >= first && second.index <= last) lowest = lower(lowest, second.lowestMs);
    }
    return lowest;
}

void RoundTripHistory::notePressure(double time, bool bad) {
    Quarter& quarter = claim(quarters_, wholeBelow(time * kQuartersPerSecond));
    ++quarter.samples;
    quarter.bad += bad;
}

bool RoundTripHistory::mostlyClean(double time, double windowSeconds) const {
    constexpr double roundingSlack = 1e-9;
    const std::int64_t last = wholeBelow(time * kQuartersPerSecond);
    const std::int64_t first = last - saturate(std::ceil(windowSeconds * kQuartersPerSecond - roundingSlack));
    Quarter total;
    for (const Quarter& quarter : quarters_) {
        if (quarter.index < first || quarter.index > last) continue;
        total.samples += quarter.samples;
        total.bad += quarter.bad;
    }
    return 2 * total.bad < total.samples;
}

} // namespace zv
