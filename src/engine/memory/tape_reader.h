#pragma once

#include "engine/memory/reel.h"

#include <span>
#include <vector>

namespace zv::memory {

/// Reads the tape as one piece of music: it crossfades the seams that may be spliced and stops at the others.
/// Each thread has its own reader and holds the reader gate around its use. Reading never allocates or waits.
class TapeReader {
public:
    enum class Purpose {
        comparing, ///< For the lock, which judges by the sound itself.
        playing,   ///< Takes only trusted segments of the present epoch, and splices only those that agree.
    };

    enum class Stop { uncovered, unspliceable, untrusted };

    struct Result {
        std::int64_t frames = 0;
        Stop stop = Stop::uncovered; ///< Why there were no more.
    };

    TapeReader(Reel& reel, Purpose purpose);

    /// The first `blockFrames` of `out` count in the statistics; the rest is look-ahead.
    Result read_core(Place place, std::span<Frame> out, std::int64_t blockFrames) noexcept;

private:
    enum class Verdict { splice, otherLineage, drift, noTail };

    Result readChunk(Place place, std::span<Frame> out, Place blockEnd) noexcept;
    void rejectUnplayable(std::span<SegmentId> segments) noexcept;
    [[nodiscard]] bool isPlayable(SegmentId segment) noexcept;
    [[nodiscard]] bool rt_lin_ok(const Seam& seam) const noexcept;
    [[nodiscard]] Verdict judge(const Seam& seam) const noexcept;
    Result findStop(Place place, std::int64_t frames, Place blockEnd) noexcept;
    void crossfade(const Seam& seam, Place place, std::span<Frame> out) noexcept;

    [[nodiscard]] SegmentId fetchedAt(Place place) const noexcept { return segments_[asSize(place - fetchedFrom_)]; }
    [[nodiscard]] std::optional<Seam> seamAt(Place place) const noexcept;

    Reel& reel_;
    Purpose purpose_;
    Place fetchedFrom_ = 0;
    std::vector<SegmentId> segments_; ///< Of the chunk and of xf places on either side.
    std::vector<Frame> frames_;
    std::vector<Frame> tail_;
};

} // namespace zv::memory
