#pragma once

/// The classes by which the link orders, routes and drops frames.

#include "engine/util/clock.h"

#include <cstddef>
#include <cstdint>

namespace zv {

enum TrafficClass : std::uint32_t {
    kClassControl = 0, ///< Session and CONTROL frames; reliable.
    kClassMinus = 1,   ///< The backing track; has a deadline.
    kClassTake = 2,    ///< The live take; has a deadline and may be thinned.
    kClassResend = 3,  ///< Resend and inventory; reliable, and yields to everything else.
    kClassService = 4, ///< Measurements; takes the fastest path.

    // These two occur only in a datagram sink.
    kClassKoSegment = 5, ///< A data segment of the K/O stream.
    kClassTaken = 255,   ///< Already sent out of order; removed when it reaches the front.
};

inline constexpr std::size_t kTrafficClasses = 5;

constexpr bool isLive(TrafficClass trafficClass) {
    return trafficClass == kClassMinus || trafficClass == kClassTake;
}

/// A deadline of 0 never passes.
constexpr bool hasPassed(Ticks deadline, Ticks now) {
    return deadline != 0 && deadline <= now;
}

} // namespace zv
