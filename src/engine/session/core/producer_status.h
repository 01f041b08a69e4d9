#pragma once

#include "engine/link/diagnostics.h"
#include "engine/wire/session_frames.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv::core {

/// The places of the values in the producer's STAT that the performer reads.
namespace producer_stat {
enum Standard : std::size_t { lateTakeFrames = 4, inputUnderruns = 5, clockPpb = 11, clockErrorFrames = 12 };
enum Extra : std::size_t {
    statDelayUs = 9,
    clockHoldover = 17,
    clockStateMs = 18,
    reportsTransport = 45,
    gridAnchor = 48,
    gridPeriod = 49,
    gridBeat = 50,
    rolling = 51,
    doubledMemoryEpoch = 57,
    memoryJumpIndex = 58,
    clickAnchor = 60,
    clickPeriod = 61,
    clickBeat = 62,
    clickRunning = 63,
};
} // namespace producer_stat

/// A view of the producer's last STAT on this link. Older producers send fewer values; absent ones read as 0.
class ProducerStatus {
public:
    ProducerStatus(const std::optional<zv_stat>& standard, const zv_nd& diagnostics)
        : standard_(standard), extras_(diagnostics.link) {}

    [[nodiscard]] bool seen() const { return standard_.has_value(); }
    [[nodiscard]] bool has(producer_stat::Extra place) const { return seen() && place < extras_.peer_n; }

    [[nodiscard]] std::int64_t operator[](producer_stat::Extra place) const {
        return has(place) ? extras_.peer_vals[place] : 0;
    }
    [[nodiscard]] std::int64_t operator[](producer_stat::Standard place) const {
        return seen() ? static_cast<std::int64_t>(standard_->values[place]) : 0;
    }

    /// -1 before the first STAT.
    [[nodiscard]] std::int64_t lateTakeFrames() const { return seen() ? (*this)[producer_stat::lateTakeFrames] : -1; }

private:
    const std::optional<zv_stat>& standard_;
    const zv_nd::Connection& extras_;
};

} // namespace zv::core
