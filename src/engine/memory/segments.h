#pragma once

#include "engine/memory/anchors.h"
#include "engine/memory/shared_access.h"
#include "engine/memory/units.h"
#include "engine/util/seqlock.h"

#include <array>
#include <optional>
#include <vector>

namespace zv::memory {

/// The lineage of a segment that has not been registered yet. 0 is that of one that is no longer remembered.
inline constexpr Lineage kNotRegistered = 0xFFFFFFFF;

constexpr bool isKnown(Lineage lineage) {
    return lineage != 0 && lineage != kNotRegistered;
}

/// What is known of the segments on the tape: their pass, lineage and drift, and whether sound has confirmed them.
///
/// A base id is a pass id of the lock. When the producer's epoch changes inside one, the rest of it gets an inner id.
/// The memory thread writes; the const functions are for any thread.
class Segments {
public:
    Segments(std::int64_t passTolerance, Anchors& anchors, Counters& counters)
        : passTolerance_(passTolerance), anchors_(anchors), counters_(counters) {
        passLags_.reserve(slots_.size());
    }

    /// The id under which frames of `base` are written in this epoch.
    SegmentId iseg_of(SegmentId base, std::int64_t epoch);

    /// Registers a segment before its first frames are written. One that is not `trusted` is played only once
    /// confirmed.
    void seg_reg(SegmentId id, std::int64_t lag, std::int64_t epoch, bool trusted);

    void confirm(SegmentId base);

    /// Whether `base` is, or will be when it registers, of this lineage.
    [[nodiscard]] bool isHeadedFor(SegmentId base, Lineage lineage) const;

    /// Puts `base`, with its whole lineage, into `lineage`. Returns false when the two contradict each other.
    bool join(SegmentId base, Lineage lineage);

    /// No reader may be active.
    void clear();

    [[nodiscard]] SegmentId baseOf(SegmentId id) const noexcept;

    /// Whether sound has confirmed the segment's place.
    [[nodiscard]] bool seg_capt_i(SegmentId id) const noexcept;
    [[nodiscard]] bool seg_trusted(SegmentId id) const noexcept;
    [[nodiscard]] bool isOfEpoch(SegmentId id, std::int64_t epoch) const noexcept;

    /// The segment's drift: its lag less the latest lag of its pass.
    [[nodiscard]] std::int64_t seg_err(SegmentId id) const noexcept;
    [[nodiscard]] Lineage lin_of(SegmentId id) const noexcept;
    [[nodiscard]] bool same_lin(SegmentId first, SegmentId second) const noexcept;
    [[nodiscard]] bool same_pass(SegmentId first, SegmentId second) const noexcept;

private:
    static constexpr std::size_t kIdsPerKind = 4096;
    static constexpr std::size_t kPasses = 1024;

    struct Slot {
        SegmentId id = 0;
        std::uint32_t pass = 0;
        std::int64_t lag = 0;
        std::int64_t epoch = 0;
        Lineage lineage = 0;
        bool trusted = false;
    };
    struct Pass {
        std::uint32_t number = 0;
        std::int64_t lag = 0;
    };
    struct Inner {
        SegmentId id = 0;
        SegmentId base = 0;
    };
    /// The lags that one lineage's segments of one pass have.
    struct PassLags {
        std::uint32_t pass = 0;
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
    };
    struct PendingLineage {
        SegmentId base = 0;
        Lineage lineage = 0;
    };
    /// The stream's present segment.
    struct Current {
        SegmentId base = 0;
        SegmentId id = 0;
        std::int64_t epoch = 0;
    };

    [[nodiscard]] static std::size_t slotOf(SegmentId id) noexcept;
    [[nodiscard]] std::optional<Slot> find(SegmentId id) const noexcept;
    [[nodiscard]] bool contradict(Lineage first, Lineage second);
    Lineage drawLineage();
    Lineage adoptPendingLineage(SegmentId id, Lineage own, bool continuesLast);
    void lin_recolor(Lineage from, Lineage to);

    std::int64_t passTolerance_;
    Anchors& anchors_;
    Counters& counters_;

    std::array<SeqLock<Slot>, 2 * kIdsPerKind> slots_;
    std::array<SeqLock<Pass>, kPasses> passes_;
    std::array<Shared<Inner, std::uint64_t>, kIdsPerKind> inners_;
    std::array<Shared<SegmentId>, kIdsPerKind> confirmed_;

    std::array<PendingLineage, kIdsPerKind> pending_{};
    Current current_;
    Slot last_; ///< The last one registered.
    std::uint32_t innerCount_ = 0;
    Lineage lineageCount_ = 0;
    std::vector<PassLags> passLags_; ///< Room for every slot's, taken at construction.
};

} // namespace zv::memory
