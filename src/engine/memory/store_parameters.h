#pragma once

#include "engine/memory/units.h"

#include <cstdint>
#include <vector>

namespace zv {

struct zv_mem_par {
    double rate = 0;
    double tapeMinutes = 20;
    double spanSeconds = 14'400;       ///< The range of places that the tape can address.
    double originSeconds = -30;        ///< The first of them.
    std::int64_t holdFrames = 144'000; ///< How long live frames wait for the lock to settle their place.
    std::int32_t crossfadeMs = 10;
    std::int32_t seamToleranceMs = 20;  ///< The largest difference in drift between two segments that are spliced.
    std::int32_t freshnessMs = 500;     ///< How long the lock's evidence stays good for substitution.
    std::int32_t returnMs = 50;         ///< How long the live track must be back before memory fades out.
    std::int32_t passToleranceMs = 100; ///< Up to this change of lag a new segment continues the same pass.
    std::int32_t gridToleranceMs = 100;
    std::int32_t lineageWindowMs = 1500;
    std::int32_t lookBackMs = 300;
    double bufferMinutes = 6; ///< For passes that sound has not confirmed yet; 0 is no buffer.
    std::int32_t fadeInMs = 15;
    std::int32_t fadeResetMs = 50;               ///< An unfilled gap this long is followed by a fade-in.
    std::uint64_t (*availableBytes)() = nullptr; ///< The RAM guard's question; null switches it off.
    double reserveMb = 256;
};

[[nodiscard]] zv_mem_par zv_mem_par_default(double rate);

/// The RAM that a full store takes; the largest number when no store can be made with this hold.
[[nodiscard]] std::uint64_t zv_mem_need_bytes(const zv_mem_par& parameters);

namespace memory {

inline constexpr std::int64_t kPageFrames = 8192;
inline constexpr double kShortestTapeMinutes = 2;

[[nodiscard]] std::size_t pagesFor(double rate, double seconds);
/// 0 for a hold that no ring can keep.
[[nodiscard]] std::size_t liveRingFrames(const zv_mem_par& parameters);

/// The parameters in frames, and the crossfade curves.
struct StoreSettings {
    explicit StoreSettings(const zv_mem_par& parameters);

    double rate;
    std::int64_t hold;
    std::int64_t xf; ///< The length of every crossfade.
    std::int64_t seamTolerance;
    std::int64_t freshness;
    std::int64_t returnTime;
    std::int64_t passTolerance;
    std::int64_t gridTolerance;
    std::int64_t lineageWindow;
    std::int64_t lookBack;
    std::int64_t fadeIn;
    std::int64_t fadeReset;
    std::int64_t peakWindow;

    // Each rises from 0 to 1 over xf + 1 values.
    std::vector<float> equalPower; ///< For signals that are only alike.
    std::vector<float> equalGain;  ///< For signals that are the same.
};

} // namespace memory
} // namespace zv
