#pragma once

/// One set of meter readings. Levels are in dB full scale.

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

struct MeterLevel {
    static constexpr double floorDB = -120;

    double peakDB = floorDB;
    double holdDB = peakDB;
    double rmsDB = peakDB;
    bool over = false;

    bool operator==(const MeterLevel&) const = default;
};

/// The meter of one signal; a mono one leaves `right` out.
struct MeterPoint {
    bool valid = false; ///< the signal has a live meter
    bool stale = false;
    MeterLevel left = {};
    MeterLevel right = left;

    [[nodiscard]] constexpr const MeterLevel& loudest() const { return right.holdDB > left.holdDB ? right : left; }
    [[nodiscard]] constexpr bool over() const { return left.over || right.over; }

    bool operator==(const MeterPoint&) const = default;
};

/// In the order of the engine's codes.
enum class SimpleLevel { none, quiet, good, loud };

namespace SimpleThresholds {

inline constexpr double quietBelowDB = -30;
inline constexpr double loudFromDB = -3;

[[nodiscard]] constexpr SimpleLevel level(double db) {
    if (db >= loudFromDB) return SimpleLevel::loud;
    return db < quietBelowDB ? SimpleLevel::quiet : SimpleLevel::good;
}

} // namespace SimpleThresholds

/// As constructed it is empty: what views show when a backend gives no frame.
struct MeterFrame {
    MeterPoint micPre; ///< the input as it comes from the card
    MeterPoint mic;    ///< the input after its gain
    MeterPoint minus;
    MeterPoint voice; ///< the performer's own, in the headphones
    MeterPoint click;
    MeterPoint talk;
    SimpleLevel simple = SimpleLevel::none;
    std::optional<bool> muted;
    double grDB = 0;                    ///< the compressor's gain reduction
    std::vector<std::uint8_t> spectrum; ///< at most 64 bars; empty when none is fresh

    /// What the simple input meter shows.
    [[nodiscard]] double simpleDB() const {
        const MeterPoint& input = micPre.valid ? micPre : mic;
        if (!input.valid) return MeterLevel::floorDB;
        return input.over() ? 0 : input.loudest().holdDB;
    }

    bool operator==(const MeterFrame&) const = default;
};

} // namespace zv
