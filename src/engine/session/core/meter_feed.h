#pragma once

/// Keeps the meters and the spectrum current, for the performer's screen and for the producer's. Network thread.

#include "engine/meters/meter_hub.h"
#include "engine/meters/meter_messages.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zv {
struct zv_perf;
}

namespace zv::core {

struct MeterFeed {
    std::unique_ptr<EngineMeterHub> hub; ///< Null without meters.
    MeterMessages messages;
    std::uint64_t lastSpectrumNumber = 0;
    std::atomic<bool> performerWantsSpectrum{false};
};

/// Before the round's take: feeds the hub and sends the producer what is due, unless the round has CONTROL frames,
/// which the meters' class must not pass.
void feedMeters(zv_perf& perf);
/// After the round's CONTROL frames: sends the producer what `feedMeters` left.
void sendMetersAfterControl(zv_perf& perf);

} // namespace zv::core
