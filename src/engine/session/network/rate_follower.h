#pragma once

#include "engine/session/audio/card.h"
#include "engine/util/log.h"

#include <cstdint>
#include <optional>

namespace zv::network {

/// Decides what follows when the producer refuses our sample rate and names its own. The engine cannot change its
/// rate while it runs: it shows the wanted rate in the snapshot, and the application restarts it.
class RateFollower {
public:
    RateFollower(const audio::Card& card, zv_log* log) : card_(card), log_(log) {}

    /// Returns the seconds until the next attempt, or nothing when only a restart can help.
    [[nodiscard]] std::optional<double> onRateRefused(std::uint32_t wantedRate);
    void onSessionOpened();

    [[nodiscard]] std::uint32_t switchingTo() const { return switchingTo_; }
    /// A rate that we can neither run at nor convert to; the next HELLO says so.
    [[nodiscard]] std::uint32_t refused() const { return refused_; }

private:
    void logVerdict(std::uint32_t wantedRate, std::optional<bool> supported) const;

    const audio::Card& card_;
    zv_log* log_;
    std::uint32_t switchingTo_ = 0;
    std::uint32_t refused_ = 0;
    std::uint32_t loggedRate_ = 0;
};

} // namespace zv::network
