#pragma once

/// What the lock tells the other threads, and what it tells the log.

#include "engine/memory/band_measures.h"
#include "engine/memory/cross_spectrum.h"
#include "engine/memory/units.h"
#include "engine/util/seqlock.h"

#include <array>
#include <atomic>
#include <optional>

namespace zv {
namespace memory {

enum class LockPhase { noPass, search, lock, loss };

/// Why the level is 0.
enum class ZeroReason {
    none,
    noPass,
    searching,
    littleLive,
    noMemory,
    silence,
    measures,
    shortCorrelation,
    lagTolerance,
    shiftUnconfirmed,
    settling,
    watchdog,
    shiftAmbiguous,
    relocked,
    lossTimer,
    tooFewHops,
};

/// The last good lock of a pass that has ended. Its frames are still on their way to the headphones.
struct PassTail {
    int level = 0;     ///< 0 when there is none.
    bool held = false; ///< It ended in a jump, so it outlives the start of the next pass.
    std::int64_t lag = kNone;
    Index confirmedUntil = 0;
    Index validUntil = kNone;
    float correlation = 0;
};

} // namespace memory

struct zv_ml_state {
    int level = 0;
    memory::LockPhase phase = memory::LockPhase::noPass;
    std::int64_t lag = memory::kNone;     ///< Only while locked.
    std::int64_t passLag = memory::kNone; ///< The lag at which the open pass is laid on the tape.
    memory::Index hopIndex = 0;           ///< The end of the last hop.
    float correlation = 0;
    memory::SegmentId passId = 0;
    bool gainsValid = false;
    memory::GainFit gains;
    memory::PassTail tail;
};

struct zv_ml_diag {
    struct Timing {
        std::uint64_t runs = 0;
        std::uint64_t totalNs = 0;
        std::uint64_t longestNs = 0;
    };

    double correlation = 0;      ///< Over the window.
    double shortCorrelation = 0; ///< Over the short window.
    double hopCorrelation = 0;
    memory::BandMeasures bands;
    double watchdogBand = -1;
    int rawLevel = 0; ///< Before the checks that can lower it; negative when nothing was measured.
    memory::ZeroReason zeroReason = memory::ZeroReason::noPass;

    std::int64_t predictedLag = 0;
    double uncertainty = 0;
    memory::Index lockIndex = 0;
    memory::Index hopIndex = 0;

    bool shiftConfirmed = false;
    bool lagUnique = false;
    memory::CorrelationPeak timeDomainShift;
    memory::CorrelationPeak crossSpectrumShift;
    memory::CorrelationPeak recheck;
    memory::HopRecord newestHop;

    Timing hops;
    Timing searches;
    std::uint64_t locks = 0;
    std::uint64_t relocks = 0;
    std::uint64_t losses = 0;
    std::uint64_t passChanges = 0;
    std::uint64_t rechecks = 0;
    std::uint64_t recheckCorrections = 0;
    std::uint64_t rechecksAmbiguous = 0;
    std::uint64_t bridges = 0;
};

namespace memory {

/// The lock's present state and its last 256. The lock runs ahead of what is heard, so for a gap the audio thread
/// needs the state as it was there. The memory thread publishes; any thread reads, without waiting.
class LockHistory {
public:
    /// A state that does not `continue` the last one begins a new stretch, and no lookup goes back past it.
    void publish(const zv_ml_state& state, bool continues);

    /// A neutral state when the writer was in the way.
    [[nodiscard]] zv_ml_state latest() const noexcept;

    /// The newest state that is no later than `index`, without its pass and tail.
    [[nodiscard]] std::optional<zv_ml_state> at(Index index) const noexcept;

private:
    struct Entry {
        std::uint64_t number = 0;
        std::uint64_t stretch = 0;
        zv_ml_state state;
    };

    SeqLock<zv_ml_state> latest_;
    std::array<SeqLock<Entry>, 256> entries_;
    std::atomic<std::uint64_t> count_{0};
    std::uint64_t stretch_ = 0;
};

} // namespace memory
} // namespace zv
