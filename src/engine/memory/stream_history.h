#pragma once

/// What the producer and the lock have said about the stream, kept until its frames leave the live ring.
/// Memory thread.

#include "engine/memory/recent.h"
#include "engine/memory/units.h"

#include <optional>

namespace zv::memory {

class EpochHistory {
public:
    void record(Index index, std::int64_t epoch);

    /// 0 when none was recorded.
    [[nodiscard]] std::int64_t ep_at(Index index) const;

private:
    struct Change {
        Index index;
        std::int64_t epoch;
    };
    Recent<Change, 64> changes_;
};

/// The indices at which the producer jumped to another part of the song.
class JumpHistory {
public:
    /// `drained` is the first index that is still in the live ring.
    void record(Index jump, Index drained);

    /// Whether the index lies behind a jump that had to be forgotten, so that its place cannot be trusted.
    [[nodiscard]] bool discards(Index index) const { return discardFrom_ <= index && index < discardTo_; }

    /// The first jump or edge of the discarded stretch after `index`, or `limit`.
    [[nodiscard]] Index nextBoundary(Index index, Index limit) const;

    [[nodiscard]] const Recent<Index, 8>& jumps() const { return jumps_; }

private:
    Recent<Index, 8> jumps_;
    Index discardFrom_ = kNone;
    Index discardTo_ = kNone;
};

/// How much louder each pass is than the tape. Frames are divided by this on their way there.
class GainHistory {
public:
    /// Returns the gain as it is stored.
    float record(SegmentId base, Index index, float gain);

    /// The gain recorded nearest to `index`; 1 when there is none.
    [[nodiscard]] float wgain_at(SegmentId base, Index index) const;

private:
    struct Entry {
        SegmentId base;
        Index index;
        float gain;
    };
    Recent<Entry, 256> entries_;
};

/// Follows the producer's grid to notice when it breaks.
class GridWatch {
public:
    enum class Verdict { ignored, follows, breaks };

    Verdict see(const GridTick& tick, std::int64_t toleranceFrames);

    /// After a break, places are guesses until sound confirms them.
    [[nodiscard]] bool isAfterBreak(Index index) const {
        return breakIndex_ != kNone && index >= breakIndex_ && firstIndex_ < breakIndex_;
    }

private:
    std::optional<GridTick> last_; ///< Nothing while the producer is stopped.
    Index firstIndex_ = kNone;
    Index breakIndex_ = kNone;
};

} // namespace zv::memory
