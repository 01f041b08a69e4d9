#include "engine/session/core/timeline.h"

#include "engine/session/core/perf.h"
#include "engine/util/cycle_code.h"
#include "engine/util/saturate.h"

#include <thread>

namespace zv {
namespace core {

double IoTiming::positionAt(Ticks now, std::uint32_t rate) const noexcept {
    if (hostTime == 0) return outputTime;
    return outputTime + static_cast<double>(signedDistance(now, hostTime)) * rate / zv_ticks_per_sec();
}

double IoTiming::earliestChangeable(std::uint32_t rate) const noexcept {
    // The next block may be in the making already; a millisecond more covers our own work.
    return outputTime + 2.0 * frames + rate / 1000.0;
}

std::optional<IoTiming> Timeline::latestIo() const noexcept {
    constexpr int kTries = 1000;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (const auto timing = io.load(1)) return timing->frames != 0 ? timing : std::nullopt;
        // An audio thread without real-time priority can be preempted in the middle of its write.
        std::this_thread::yield();
    }
    return std::nullopt;
}

} // namespace core

ZV_SESSION_ROUND_CODE double zv_perf_play_idx(const zv_perf& perf, Ticks now) {
    const auto timing = perf.timeline.latestIo();
    if (!timing) return 0;
    const double position = timing->positionAt(now, perf.format.rate);
    return position - static_cast<double>(perf.session.anchor.deltaAt(position));
}

} // namespace zv
