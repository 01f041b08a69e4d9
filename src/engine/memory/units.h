#pragma once

/// The terms that the store, the lock and the substitution share.

#include "engine/memory/statistics.h"
#include "engine/util/saturate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zv::memory {

/// A frame's number in the producer's stream. It only ever rises, wherever the producer plays.
using Index = std::int64_t;

/// A frame's position in the song: its index plus the lag of its pass.
using Place = std::int64_t;

/// Names a stretch of the stream that was laid on the tape with one lag; 0 is none.
using SegmentId = std::uint32_t;

/// Segments of one lineage are known to agree with each other to the frame.
using Lineage = std::uint32_t;

/// Stands for a missing index, place or lag.
inline constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

/// No index, tick or place beyond this is taken from the peer, so sums of them cannot overflow.
inline constexpr std::int64_t kLargestPosition = std::int64_t{1} << 53;

struct Frame {
    float left = 0;
    float right = 0;

    [[nodiscard]] float mono() const noexcept { return (left + right) * 0.5F; }
};

constexpr Frame operator+(Frame first, Frame second) noexcept {
    return {first.left + second.left, first.right + second.right};
}

constexpr Frame operator-(Frame first, Frame second) noexcept {
    return {first.left - second.left, first.right - second.right};
}

constexpr Frame operator*(float gain, Frame frame) noexcept {
    return {gain * frame.left, gain * frame.right};
}

/// Where in the song a stream index lies, and which pass of the lock says so.
struct Location {
    Place place = 0;
    SegmentId pass = 0;
};

/// One tick of the producer's grid.
struct GridTick {
    Index index = 0;
    std::int64_t step = 0; ///< Frames per tick in 16.16 fixed point.
    std::int64_t tick = 0;
    bool playing = false;

    [[nodiscard]] bool rolls() const { return playing && step >= 1 && index >= 0 && tick >= 0; }
    [[nodiscard]] double framesPerTick() const { return static_cast<double>(step) / 65'536; }

    /// Whether it falls where an earlier tick and a tempo say that it should.
    [[nodiscard]] bool follows(const GridTick& earlier, double tempo, std::int64_t toleranceFrames) const {
        const double error =
            static_cast<double>(index - earlier.index) - static_cast<double>(tick - earlier.tick) * tempo;
        return tick >= earlier.tick && std::abs(error) <= static_cast<double>(toleranceFrames);
    }
};

using Counters = MemoryFigures<std::atomic<std::uint64_t>>;

/// A negative duration gives 0.
inline std::int64_t framesFromMs(double rate, double milliseconds) {
    return std::max<std::int64_t>(saturatingRound<std::int32_t>(rate * milliseconds / 1000), 0);
}

/// A count that is known not to be negative.
constexpr std::size_t asSize(std::int64_t count) noexcept {
    return static_cast<std::size_t>(count);
}

} // namespace zv::memory
