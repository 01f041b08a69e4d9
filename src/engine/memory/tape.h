#pragma once

#include "engine/memory/shared_access.h"
#include "engine/memory/store_parameters.h"
#include "engine/memory/units.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace zv::memory {

/// Frames by their place in the song, each tagged with the segment that wrote it. Pages are allocated as the tape
/// grows; at its limit the page written longest ago is reused. The memory thread writes, any thread reads.
class Tape {
public:
    Tape(const zv_mem_par& parameters, double minutes, Counters& counters);

    void write(Place place, SegmentId segment, std::span<const Frame> frames);

    /// Fills `segments`, with 0 where the tape is blank, and `frames` unless it is empty.
    void fetch_span(Place place, std::span<SegmentId> segments, std::span<Frame> frames = {}) const noexcept;
    [[nodiscard]] SegmentId segmentAt(Place place) const noexcept;

    [[nodiscard]] bool addresses(Place place) const noexcept;

    /// Whether the RAM guard has stopped the tape's growth.
    [[nodiscard]] bool fused() const { return fused_; }

    /// No reader may be active.
    void drop_pages();

private:
    struct Page {
        static constexpr std::size_t kSegments = 256;

        SequenceWord sequence;
        Shared<std::size_t> slot;
        std::uint64_t lastWrite = 0;
        std::array<Shared<SegmentId>, kSegments> segments; ///< Entry 0 stays 0: no frame.
        std::array<std::uint32_t, kSegments> uses{};
        std::array<Shared<std::uint8_t>, kPageFrames> entries;
        std::array<SharedFrame, kPageFrames> frames;

        [[nodiscard]] std::uint8_t entryFor(SegmentId segment) const;
        bool write(std::size_t offset, SegmentId segment, std::span<const Frame> source);
    };

    /// The backing track is the producer's unreleased work, so it does not linger in freed memory.
    struct WipingDeleter {
        void operator()(Page* page) const;
    };

    [[nodiscard]] std::size_t slotOf(Place place) const noexcept { return asSize((place - origin_) / kPageFrames); }
    void fetch(Place place, std::span<SegmentId> segments, std::span<Frame> frames) const noexcept;
    Page* pageForWriting(std::size_t slot);
    void checkRamGuard();
    Page* recycleOldest(std::size_t slot);

    Counters& counters_;
    Place origin_;
    std::size_t pageLimit_;
    std::uint64_t (*availableBytes_)();
    double reserveBytes_;
    std::atomic<bool> fused_{false};
    std::uint64_t writes_ = 0;
    std::vector<Shared<Page*>> index_;
    std::vector<std::unique_ptr<Page, WipingDeleter>> pages_;
};

} // namespace zv::memory
