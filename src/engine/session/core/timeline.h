#pragma once

/// Where the card's clock and the producer's meet.
///
/// The minus sample with index i plays at card frame i + Δ_B. The card brings a sound back C frames later,
/// so the frame captured at f carries the take tag f - C - Δ_B.

#include "engine/util/clock.h"
#include "engine/util/seqlock.h"

#include <cstdint>
#include <optional>

namespace zv {

struct zv_perf;

namespace core {

/// Positions are signed, since a card frame may lie before the session's start.
using CardFrame = std::int64_t;
using MinusIndex = std::int64_t;

/// Indices above this are refused where they arrive, so no sum or difference of positions can overflow.
inline constexpr std::uint64_t kLargestMinusIndex = std::uint64_t{1} << 62;

/// The audio callback's latest block.
struct IoTiming {
    double outputTime = 0;
    Ticks hostTime = 0;
    std::uint32_t frames = 0;
    /// The card run whose count `outputTime` is in: the callback raises the epoch of a new run before it plays.
    std::uint32_t cardEpoch = 0;

    /// The card frame that is heard at `now`.
    [[nodiscard]] double positionAt(Ticks now, std::uint32_t rate) const noexcept;
    /// The first card frame for which a change made now is sure to reach the callback in time.
    [[nodiscard]] double earliestChangeable(std::uint32_t rate) const noexcept;
};

/// How the running session lies on the card's timeline.
struct Anchor {
    bool live = false;
    std::uint32_t cardEpoch = 0; ///< The unbroken run of the card for which it holds.
    std::int64_t deltaB = 0;
    MinusIndex t0 = 0; ///< The session's first index.

    /// When not 0, the session before still plays up to this card frame.
    CardFrame switchFrame = 0;
    std::int64_t previousDeltaB = 0;
    MinusIndex previousT0 = 0;

    [[nodiscard]] std::int64_t deltaAt(double cardFrame) const noexcept {
        return switchFrame != 0 && cardFrame < static_cast<double>(switchFrame) ? previousDeltaB : deltaB;
    }
};

struct Timeline {
    SeqLock<IoTiming> io;   ///< From the audio callback to the network thread.
    SeqLock<Anchor> anchor; ///< From the network thread to the audio callback.

    /// Network thread. Nothing before the card's first block.
    [[nodiscard]] std::optional<IoTiming> latestIo() const noexcept;
};

} // namespace core

/// Network thread. The minus index that is heard at `now`; 0 before the card's first block.
[[nodiscard]] double zv_perf_play_idx(const zv_perf& perf, Ticks now);

} // namespace zv
