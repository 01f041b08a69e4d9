#pragma once

#include "engine/memory/shared_access.h"
#include "engine/memory/units.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace zv::memory {

/// Where the tape changes from one segment to another; `place` is the first frame of `to`.
struct Seam {
    Place place = kNone;
    SegmentId from = 0;
    SegmentId to = 0;

    bool operator==(const Seam&) const = default;
};

enum class TailKind : std::uint8_t {
    continuation, ///< How `from` went on after the seam, before `to` overwrote it.
    leadIn,       ///< How `to` led up to the seam, before `from` overwrote it.
};

/// A crossfade needs both sides of a seam, and the tape holds one. The tails are the other: xf overwritten frames
/// for each seam. The memory thread writes, any thread reads; a reader passes an empty span when it needs no frames.
class Tails {
public:
    Tails(std::int64_t xf, Counters& counters);

    /// A lead-in with a `via` holds that segment's frames, and its continuation into `to` completes the seam.
    void tail_put(const Seam& seam, TailKind kind, std::span<const Frame> frames, SegmentId via = 0);

    /// The lead-in at the moving end of the run that is being written.
    void setProvisional(const Seam& seam, std::span<const Frame> frames, SegmentId via);
    void dropProvisional() { setProvisional({}, {}, 0); }

    /// Returns the segment whose frames a lead-in holds: `seam.to` unless it has a via.
    [[nodiscard]] std::optional<SegmentId> tail_get2(const Seam& seam, TailKind kind,
                                                     std::span<Frame> frames) const noexcept;

    /// A lead-in, provided that what completes it exists too.
    [[nodiscard]] std::optional<SegmentId> tail_get(const Seam& seam, std::span<Frame> frames) const noexcept;

    [[nodiscard]] bool hasContinuation(const Seam& seam, std::span<Frame> frames = {}) const noexcept {
        return tail_get2(seam, TailKind::continuation, frames).has_value();
    }

    void clear();

private:
    static constexpr std::size_t kSlots = 1024;
    static constexpr std::size_t kProbes = 4;

    struct Slot {
        SequenceWord sequence;
        Shared<Place> place;
        Shared<SegmentId> from; ///< 0 in a free slot.
        Shared<SegmentId> to;
        Shared<SegmentId> via;
        Shared<TailKind> kind;
        std::uint64_t stamp = 0;
        std::vector<SharedFrame> frames;

        void write(const Seam& seam, TailKind newKind, std::span<const Frame> source, SegmentId newVia);
        [[nodiscard]] std::optional<SegmentId> read(const Seam& seam, TailKind wanted,
                                                    std::span<Frame> out) const noexcept;
    };

    [[nodiscard]] static std::size_t slotOf(Place place, std::size_t probe) noexcept;
    Slot& slotToReplace(Place place, TailKind kind);

    Counters& counters_;
    std::array<Slot, kSlots> slots_;
    Slot provisional_;
    std::uint64_t stamps_ = 0;
};

} // namespace zv::memory
