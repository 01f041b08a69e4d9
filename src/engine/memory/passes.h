#pragma once

/// A pass is a stretch of the stream in which the producer plays on, so that one lag holds for all of it.
/// Memory thread.

#include "engine/memory/lock_parameters.h"
#include "engine/memory/recent.h"

#include <limits>
#include <optional>

namespace zv::memory {

/// The straight line through the ticks of one pass: index against tick number.
struct TickLine {
    std::int64_t count = 0;
    double meanTick = 0;
    double meanIndex = 0;
    double tickSpread = 0; ///< These three are sums of products about the means.
    double jointSpread = 0;
    double indexSpread = 0;

    void add(const GridTick& tick);
    [[nodiscard]] double slope() const { return jointSpread / tickSpread; }
};

struct Pass {
    Index start = 0;
    GridTick lastTick;
    TickLine line;
    std::int64_t predictedLag = 0;
    double uncertainty = 0; ///< Of the prediction, in frames.

    /// Frames per tick.
    [[nodiscard]] double tempo() const;
    [[nodiscard]] bool isContinuedBy(const GridTick& tick, const LockSettings& settings) const;
};

/// What earlier passes say about the tempo. A whole pass measures it more finely than one tick states it, and the
/// place of a late tick is its number times the tempo.
class TempoMemory {
public:
    void learn(const Pass& pass);
    [[nodiscard]] double refine(double statedTempo, const LockSettings& settings) const;

private:
    static constexpr double kUnknown = std::numeric_limits<double>::infinity();

    double tempo_ = 0;
    double variance_ = kUnknown;
    double residual_ = 0;
    std::int64_t degreesOfFreedom_ = 0;
};

/// Tells the store where each stream index belongs.
class WhereTable {
public:
    struct Entry {
        Index start;
        Index end;
        std::int64_t lag;
        SegmentId id;
    };

    void open(Index start, std::int64_t lag);
    void close(Index end);

    /// Corrects the open entry. Its frames that have gone to the tape keep their lag; the new one holds from `from`.
    void wt_retarget(Index from, std::int64_t lag, Index liveEnd);

    [[nodiscard]] std::optional<Location> locate(Index index) const;

    /// Null when the newest entry is closed.
    [[nodiscard]] const Entry* openEntry() const;

private:
    static constexpr Index kOpen = std::numeric_limits<Index>::max();

    Recent<Entry, 16> entries_;
    SegmentId lastId_ = 0;
};

} // namespace zv::memory
