#pragma once

/// How alike the live track and memory are in their spectra over the last seconds. These measures still hold when
/// the producer has changed the mix, which a plain correlation does not.

#include "engine/memory/band_gains.h"
#include "engine/memory/hop_features.h"

#include <optional>

namespace zv::memory {

/// How much power the two signals have in common.
struct Overlap {
    double ofMemory = 0; ///< A: the share of memory that is also live.
    double ofLive = 0;   ///< B: the share of the live track that is also in memory.
    double bandMax = 0;  ///< The larger of the two shares, in the band where that is smallest.
    double bandMin = 0;  ///< The smaller of the two, likewise.
};

struct GainFit {
    BandGains bands = kUnityGains;
    float overall = 1;
};

struct BandMeasures {
    enum class Verdict { measured, tooFewHops, silent };

    Verdict verdict = Verdict::tooFewHops;
    int hops = 0;
    int bridgedHops = 0;
    double liveLevelDb = -200;
    double coherence = 0;
    Overlap plain;
    Overlap weighted; ///< After making up for each band's gain; `plain` again when weighting is off.
    double shape = 0; ///< How alike the bands' levels move in time.
    GainFit gains;
};

/// Measures the hops before `endHop` that count at `lag`. `framesPerTick` sets the length of the window.
[[nodiscard]] BandMeasures measureBands(const HopFeatures& features, const LockSettings& settings, std::int64_t lag,
                                        std::int64_t endHop, double framesPerTick);

/// The watchdog's quick look at the hops [firstHop, endHop): their band minimum.
/// Nothing when fewer than `neededHops` count.
[[nodiscard]] std::optional<double> band_sub(const HopFeatures& features, const LockSettings& settings,
                                             std::int64_t lag, std::int64_t firstHop, std::int64_t endHop,
                                             int neededHops);

/// 2 for the same signal, 1 for the same music in another mix, else 0.
[[nodiscard]] int levelOf(const BandMeasures& measures, double correlation, const LockSettings& settings);

} // namespace zv::memory
