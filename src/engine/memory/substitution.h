#pragma once

#include "engine/memory/band_gains.h"
#include "engine/memory/reel.h"
#include "engine/memory/seam_meter.h"
#include "engine/memory/spsc_ring.h"
#include "engine/memory/tape_reader.h"

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <vector>

namespace zv {

/// What the lock knows, as far as one block needs it.
struct zv_mem_lk {
    int level = 0; ///< 0 no match, 1 the same music in another mix, 2 the same signal.
    std::int64_t lag = memory::kNone;
    memory::Index hopIndex = 0; ///< The evidence reaches up to here.
    float correlation = 0;
    bool playing = false;
    std::optional<memory::BandGains> gains;
    memory::Index stopIndex = memory::kNone; ///< When not playing: memory may stand in up to here.

    /// Whether the producer was playing up to `index`.
    [[nodiscard]] bool reaches(memory::Index index) const noexcept {
        return playing || (stopIndex > 0 && stopIndex >= index);
    }
};

/// One gap, for the log.
struct zv_mem_ev {
    enum class Kind { substitution, noMemory };
    enum class End { liveReturned, coverageRanOut, viewEnded, untrusted };
    enum class Reason { none, noLock, levelZero, notCovered, notFresh, stopped, untrusted };

    Kind kind = Kind::substitution;
    memory::Index gapStart = memory::kNone;
    memory::Place place = memory::kNone;
    std::int64_t filledFrames = 0;
    std::int64_t gapFrames = 0;
    float correlation = 0;
    int level = 0;
    End end = End::liveReturned;
    Reason reason = Reason::none;
    float entryRatio = 0;
    float exitRatio = 0;
    memory::BandGains gainsDb{};
    memory::GainMatcher::Kind gainKind = memory::GainMatcher::Kind::none;
};

namespace memory {

/// Plays memory where the live backing track has gaps: it fades into memory before a gap, back to the live track
/// after it, and fades the live track in after a gap that it could not fill.
/// It runs on the audio thread, and so takes no lock, allocates nothing and logs nothing.
class Substitution {
public:
    static constexpr std::int64_t kPieceFrames = 4096;

    explicit Substitution(Reel& reel);

    void process(const zv_mem_lk& view, Index index, std::span<Frame> block,
                 std::span<const std::uint8_t> missing) noexcept;

    /// Whether the view allows memory to stand in at `index`.
    [[nodiscard]] bool usable(const zv_mem_lk& view, Index index) const noexcept;

    // Memory thread.
    void requestReset() { resetRequested_ = true; }
    [[nodiscard]] bool popEvent(zv_mem_ev& out);

private:
    /// The part of a block for which the tape is read once.
    struct Piece {
        const zv_mem_lk& view;
        Index index;
        std::span<Frame> frames;
        bool gateOpen;
        std::int64_t lag = kNone; ///< Of the frames in `memory_`.
        TapeReader::Result read{};
        bool reEntryTried = false;
    };

    /// One frame of a piece.
    struct Cursor {
        std::int64_t offset;
        Index index;
        std::int64_t toGap; ///< Frames until the next missing one.

        [[nodiscard]] bool missing() const noexcept { return toGap == 0; }
    };

    /// A substitution in progress. Its fade positions run from 0 to xf.
    struct Active {
        std::int64_t lag;
        std::int64_t coverage;       ///< Falls as the point nears at which the producer stopped.
        std::int64_t memoryAhead;    ///< Falls as the end of what can be read nears.
        std::int64_t entryRamp;      ///< Rises after a start in the middle of silence.
        std::int64_t mix = 0;        ///< How much of the output is memory.
        Index shortEntryGap = kNone; ///< A gap seen less than xf ahead; the fade is squeezed in before it.
        std::int64_t shortEntryFrames = 0;
        zv_mem_ev event{};
    };

    /// A gap that memory does not fill.
    struct Hole {
        Index start;
        std::optional<zv_mem_ev> event{};
    };

    enum class Obstacle { none, viewOrTape, lineage };

    void reset() noexcept;
    void processPiece(const zv_mem_lk& view, Index index, std::span<Frame> frames,
                      std::span<const std::uint8_t> missing) noexcept;
    void measureDistances(std::int64_t frames, std::span<const std::uint8_t> missing) noexcept;
    void readMemory(Piece& piece, std::int64_t lag) noexcept;
    void processFrame(Piece& piece, const Cursor& at) noexcept;
    void passLive(Frame& frame) noexcept;
    void measure(Frame output) noexcept;

    void tryStart(Piece& piece, const Cursor& at) noexcept;
    [[nodiscard]] Obstacle obstacleToStart(Piece& piece, const Cursor& at) noexcept;
    void start(const zv_mem_lk& view, const Cursor& at) noexcept;
    void openHole(const Piece& piece, Index index, Obstacle obstacle) noexcept;
    void countUnfilled() noexcept;
    void nomem_end() noexcept;

    void substitute(Piece& piece, const Cursor& at) noexcept;
    [[nodiscard]] std::int64_t wantedMix(const Cursor& at) noexcept;
    [[nodiscard]] std::int64_t updateLimit(const Piece& piece, const Cursor& at) noexcept;
    void mix(Frame& frame, Frame remembered, std::int64_t limit, bool missing) noexcept;
    void runOut(const Piece& piece, Index index) noexcept;
    void end(zv_mem_ev::End how) noexcept;
    void pend_end() noexcept;
    void send(const zv_mem_ev& event) noexcept;

    Reel& reel_;
    const StoreSettings& settings_;
    TapeReader reader_;
    GainMatcher gains_;
    SeamMeter meter_;
    std::vector<Frame> memory_;
    std::array<std::int32_t, kPieceFrames> toGap_{};

    std::optional<Active> active_;
    std::optional<Hole> hole_;
    std::optional<zv_mem_ev> ended_; ///< Waits for its exit to be measured.
    std::int64_t liveRun_ = 0;
    std::int64_t unfilledRun_ = 0;
    std::int64_t fadeInPosition_;

    std::atomic<bool> resetRequested_{false};
    SpscRing<zv_mem_ev, 64> events_;
    std::atomic<std::uint64_t> eventsDropped_{0};
};

} // namespace memory
} // namespace zv
