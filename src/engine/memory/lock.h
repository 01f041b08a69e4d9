#pragma once

/// The lock decides where in the song the live stream is. The producer's grid opens a pass and predicts its lag; the
/// lock searches memory around that, and then checks and corrects the lag hop by hop by the sound itself.
/// Memory thread, except `zv_ml_get` and `zv_ml_get_at`.

#include "engine/memory/hop_features.h"
#include "engine/memory/lag_estimators.h"
#include "engine/memory/lock_state.h"
#include "engine/memory/passes.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zv {
namespace memory {

using AnchorFunction = std::function<std::optional<Place>(std::int64_t tick)>;

/// Everything that a reset of the lock forgets.
struct LockProgress {
    struct GoodHop {
        Index index = 0;
        std::int64_t lag = kNone;
        int level = 0;
        float correlation = 0;
    };
    struct ShiftCandidate {
        Index since;
        std::int64_t shift;
    };

    Index nextHopEnd = kNone;
    Index hopEnd = 0;
    Index largestJump = kNone;

    std::optional<Pass> pass;
    TempoMemory tempo;
    WhereTable where;
    PassTail tail;

    LockPhase phase = LockPhase::noPass;
    std::int64_t lag = 0;
    double correlation = 0;
    Index nextSearch = kNone;
    Index nextRecheck = 0;
    Index lastCorrection = 0;
    bool shiftConfirmed = false;
    std::optional<ShiftCandidate> shiftCandidate;
    std::optional<Index> failingSince;
    int watchdogHops = 0;

    Index lastMatchingHop = 0; ///< The last with a level, published or not.
    GoodHop lastPublished;
    std::optional<GainFit> gains;

    /// Drops the evidence for the present lag.
    void forgetEvidence() {
        failingSince.reset();
        correlation = 0;
        watchdogHops = 0;
        lastPublished.level = 0;
    }
};

} // namespace memory

struct zv_ml {
    zv_ml(const zv_ml_par& parameters, memory::ReadFunction read, memory::AnchorFunction anchor);

    const memory::LockSettings settings;
    memory::AnchorFunction anchorOf;
    memory::LockSignals signals;
    memory::HopFeatures features;
    memory::LagSearch search;
    memory::LagRecheck recheck;
    memory::ShiftMeasure shift;
    std::vector<float> liveWindow;
    std::vector<float> memoryWindow;

    memory::LockProgress progress;
    memory::LockHistory history;
    zv_ml_diag diagnostics;
};

/// Null when memory is short.
[[nodiscard]] std::unique_ptr<zv_ml> zv_ml_new(const zv_ml_par& parameters, memory::ReadFunction read,
                                               memory::AnchorFunction anchor);
void zv_ml_reset(zv_ml& lock);

/// Takes received frames and decides on every hop that they complete.
void zv_ml_feed(zv_ml& lock, memory::Index index, std::span<const memory::Frame> frames);
void zv_ml_grid(zv_ml& lock, const memory::GridTick& tick);
void zv_ml_jump(zv_ml& lock, memory::Index index);

[[nodiscard]] std::optional<memory::Location> zv_ml_where(const zv_ml& lock, memory::Index index);
[[nodiscard]] zv_ml_diag zv_ml_diag_get(const zv_ml& lock);

[[nodiscard]] zv_ml_state zv_ml_get(const zv_ml& lock) noexcept;
[[nodiscard]] std::optional<zv_ml_state> zv_ml_get_at(const zv_ml& lock, memory::Index index) noexcept;

} // namespace zv
