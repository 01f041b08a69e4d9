#pragma once

#include "engine/util/range_set.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zv::core {

/// Which stretches of the backing track the performer did not get to hear. The audio callback writes,
/// the network thread reports them in STAT.
class MinusGapLog {
public:
    static constexpr std::int64_t kOverflowed = -2;

    /// The gaps that closed since the report before.
    struct Report {
        std::int64_t frontier = -1; ///< Every gap before this minus index is known; or `kOverflowed`.
        std::size_t listedCount = 0;
        std::array<zv_range, 8> listed{};
        std::uint64_t furtherCount = 0;
        std::uint64_t furtherFrames = 0;
        zv_range furtherSpan;
    };

    // Audio thread.
    void notePlayed() noexcept;
    void noteMissing(zv_range indices) noexcept;
    void endBlock(std::uint64_t endIndex) noexcept;
    void notePlaybackStopped() noexcept;

    // Network thread.
    Report takeReport() noexcept;

private:
    static constexpr std::uint64_t kCapacity = 4096;

    struct Gap {
        std::atomic<std::uint64_t> from{0};
        std::atomic<std::uint64_t> to{0};
    };

    /// Empty while the track plays. Every cycle looks at it, and every cycle that plays the track stores the
    /// frontier, so both come before the ring, beside what the cycle reads of the playback anyway, rather than on a
    /// page of their own past the ring.
    zv_range open_;
    std::atomic<std::int64_t> frontier_{-1};
    std::array<Gap, kCapacity> ring_;
    std::atomic<std::uint64_t> written_{0};
    std::uint64_t read_ = 0;
};

} // namespace zv::core
