#pragma once

#include "engine/util/clock.h"

#include <array>
#include <cstdint>
#include <string>

namespace zv {

/// How long sealing or opening a frame keeps the network thread.
class SealTiming {
public:
    void add(Ticks duration);

    /// Mean, 99.9th percentile and worst case, for the log.
    [[nodiscard]] std::string text() const;

private:
    [[nodiscard]] std::string percentileText() const;

    std::array<std::uint64_t, 512> buckets_{}; ///< One microsecond each; the last takes the rest.
    std::uint64_t count_ = 0;
    std::uint64_t aboveOneMs_ = 0;
    Ticks total_ = 0;
    Ticks longest_ = 0;
};

} // namespace zv
