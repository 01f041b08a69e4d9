#pragma once

#include <optional>

namespace zv {

/// The arc around a dial that shows the compressor's gain reduction.
namespace ZVGainRing {

inline constexpr double maxDB = 12;       ///< The reduction that fills the sweep.
inline constexpr double totalSweep = 270; ///< Degrees.
inline constexpr double hz = 20;          ///< Refreshes a second while the ring moves.
inline constexpr double attackTau = 0.025;
inline constexpr double releaseTau = 0.1;
inline constexpr double visibleDB = 0.05;

/// `db`, or 0 when it is negative or not finite.
double cleaned(double db);

constexpr bool visible(double db) {
    return db >= visibleDB;
}

/// Degrees of arc for a reduction.
double sweep(double db);

} // namespace ZVGainRing

/// Eases the ring: fast up, slowly down, and exactly to 0 at the end.
struct ZVRingSmoother {
    /// Returns the value to show at `time`, in seconds of any monotonic clock.
    double advance(double time, double target);

    bool operator==(const ZVRingSmoother&) const = default;

    double shown = 0;
    std::optional<double> at;
};

} // namespace zv
