#pragma once

#include "engine/memory/tails.h"
#include "engine/memory/tape.h"

#include <optional>
#include <span>
#include <vector>

namespace zv::memory {

/// Writes runs of one segment onto the tape, and saves the tails of the seams that this makes at both their ends.
/// Memory thread.
class RunWriter {
public:
    RunWriter(Tape& tape, Tails& tails, std::int64_t xf);

    void put(Place place, SegmentId segment, std::span<const Frame> frames);

    /// Offers the next run how `from` would have gone on at `place`, for a seam where the tape never held that.
    void offerContinuation(Place place, SegmentId from, std::span<const Frame> frames);

    /// Closes the current run.
    void wr_commit();

    void clear();

private:
    /// xf places of the tape.
    struct Stretch {
        explicit Stretch(std::size_t length) : segments(length), frames(length) {}

        std::vector<SegmentId> segments;
        std::vector<Frame> frames;

        /// The segment that holds all of it, or 0.
        [[nodiscard]] SegmentId soleSegment() const;
    };

    struct LeadIn {
        Seam seam;
        SegmentId via;
    };

    void openRun(Place place, SegmentId segment);
    void saveTailsAtStart(const Seam& seam);
    bool rebuildContinuation(const Seam& seam);
    void rememberOverwritten(Place end, std::size_t count);
    std::optional<LeadIn> tail1_build();
    bool rebuildLeadIn(SegmentId next);

    Tape& tape_;
    Tails& tails_;
    std::size_t xf_;

    SegmentId segment_ = 0;
    Place end_ = kNone;
    std::size_t length_ = 0;
    Stretch overwritten_; ///< What the tape held at the run's last xf places.

    Seam offered_;
    std::vector<Frame> offeredFrames_;

    Stretch ahead_;
    std::vector<Frame> built_;
    std::vector<Frame> found_;
};

} // namespace zv::memory
