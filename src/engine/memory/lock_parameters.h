#pragma once

#include "engine/memory/units.h"

#include <cstdint>

namespace zv {

struct zv_ml_par {
    /// What ends a lock at once, without waiting for the loss timer.
    enum class Watchdog {
        off,
        muteOnBands, ///< No loss: only level 0 while the bands of the short window disagree.
        bandsPerHop,
        shortCorrelation,
        shortCorrelationAndBands,
    };
    enum class ShiftMode { off, on, withoutUniqueness };
    enum class ShiftMethod { timeDomain, crossSpectrum };

    double rate = 0;
    std::int32_t windowMs = 200;
    std::int32_t shortWindowMs = 50;
    double featureTicks = 8;
    std::int32_t featureMinMs = 1000;
    std::int32_t featureMaxMs = 2500;

    std::int32_t baseUncertaintyMs = 60;
    std::int32_t uncertaintyCapMs = 80;
    double uncertaintySlope = 0.005; ///< Per frame of predicted place.
    std::int32_t searchPeriodMs = 250;
    double searchAcceptance = 0.6;
    double coarseMargin = 0.1;
    std::int32_t settleMs = 1000;
    std::int32_t lossMs = 400;

    std::int32_t gridToleranceMs = 25;
    std::int32_t passMarginMs = 2;
    double tempoTolerance = 0.01;
    double tempoPriorPpm = 7.1;

    double silenceFloorDb = -60;
    double shortFloor = 0.3;
    double bandFloor = 0.5;
    double level2Correlation = 0.9;
    double level2Coherence = 0.9;
    double level2BandMin = 0.75;
    double level2Shape = 0.7;
    double level1Correlation = 0.3;
    double level1OverlapA = 0.45;
    double level1OverlapB = 0.35;
    double level1BandMax = 0.5;
    double level1Shape = 0.55;

    std::int32_t bandMerge = 6; ///< Bands narrower than this fraction of an octave are merged.
    std::int32_t overlapHops = 2;
    Watchdog watchdog = Watchdog::bandsPerHop;
    std::int32_t watchdogCount = 3;

    std::int32_t shiftRangeFrames = 96;
    double shiftMargin = 0.05;
    ShiftMode shiftMode = ShiftMode::on;
    ShiftMethod shiftMethod = ShiftMethod::crossSpectrum;
    std::int32_t lagToleranceMs = 0; ///< 0 is off.
    std::int32_t recheckWindowMs = 1000;
    double recheckMargin = 0.1;

    double bridgeGapMs = 8000;
    double bridgeMinMs = 200;
    double level1Coherence = 0.55;
    double preEmphasis = 1;
    bool weighted = true; ///< Also compare the bands after making up for their gains.
    double level1WeightedA = 0.7;
    double level1WeightedBandMax = 0.6;
    double gainCeilingDb = 20;
    double gainFloorDb = -40;
};

[[nodiscard]] zv_ml_par zv_ml_par_default(double rate);

namespace memory {

/// The lock decides once for each hop of the stream.
inline constexpr std::int64_t kHop = 1024;

/// The longest stretch of live sound or of memory that the lock looks at in one go.
inline constexpr std::int64_t kLongestWindow = 144'000;

/// The parameters, and their durations in frames.
struct LockSettings : zv_ml_par {
    explicit LockSettings(const zv_ml_par& parameters);

    std::int64_t window;
    std::int64_t shortWindow;
    std::int64_t featureMax;
    std::int64_t featureMin;
    std::int64_t uncertaintyCap;
    std::int64_t baseUncertainty;
    std::int64_t searchPeriod;
    std::int64_t settle;
    std::int64_t loss;
    std::int64_t gridTolerance;
    std::int64_t passMargin;
    std::int64_t shiftRange;
    std::int64_t shiftHops; ///< How many hops the shift measure sums.
    std::int64_t lagTolerance;
    std::int64_t recheckWindow;
    std::int64_t bridgeGap;
    std::int64_t bridgeMin;
};

constexpr std::int64_t hopsToCover(std::int64_t frames) {
    return (frames + kHop - 1) / kHop;
}

} // namespace memory
} // namespace zv
