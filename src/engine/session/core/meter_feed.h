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

void feedMeters(zv_perf& perf);

} // namespace zv::core
