#pragma once

// The arithmetic behind the mixer controls and the LED meters. Levels are in dB, angles in degrees.

#include "ui/kit/design/meter_zones.h"

#include <QLocale>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace zv {

/// `value` limited to 0...1; not-a-number counts as 0.
[[nodiscard]] constexpr double clampUnit(double value) {
    if (value > 1) return 1;
    return value > 0 ? value : 0;
}

/// Maps a level to a fader's travel (0 at the bottom, 1 at the top) and back.
namespace ZVFaderLaw {
struct Point {
    double db;
    double at;
};
inline constexpr std::array<Point, 11> points{{{6, 1.000},
                                               {0, 0.862},
                                               {-6, 0.733},
                                               {-12, 0.626},
                                               {-18, 0.527},
                                               {-24, 0.428},
                                               {-30, 0.329},
                                               {-40, 0.248},
                                               {-50, 0.165},
                                               {-60, 0.083},
                                               {-90, 0.000}}};
inline constexpr double maxDB = 6;
inline constexpr double infDB = -90;     ///< At or below it a level counts as minus infinity.
inline constexpr double silentDB = -120; ///< The value that stands for silence.
inline constexpr std::array<double, 7> labelled{6, 0, -6, -12, -24, -40, -90};

[[nodiscard]] double position(double db);
[[nodiscard]] double db(double position);
/// The level `steps` key presses away; a step is 1 % of the travel.
[[nodiscard]] double stepped(double db, double steps);
} // namespace ZVFaderLaw

/// A level as people read and type it: "−6.0", "+2.5", "−∞".
namespace ZVDBText {
[[nodiscard]] QString value(double db, const QLocale& locale);
[[nodiscard]] QString withUnit(double db, const QString& unit, const QLocale& locale);
/// Accepts either minus sign, either decimal separator and a trailing unit.
[[nodiscard]] std::optional<double> parse(const QString& text);
} // namespace ZVDBText

namespace ZVPan {
struct Range {
    int lower;
    int upper;
};
/// Fractions of a full turn along the knob's sweep.
struct Arc {
    double start;
    double length;
};
inline constexpr Range range{-64, 63};
inline constexpr double dragPointsPerUnit = 1.2;

[[nodiscard]] int clamp(int pan);
[[nodiscard]] QString text(int pan);
[[nodiscard]] double fraction(int pan);
[[nodiscard]] Arc arc(int pan);
} // namespace ZVPan

namespace ZVDial {
inline constexpr double dragPointsPerRange = 160;

/// Clockwise from straight up: -135 at 0, +135 at 1.
[[nodiscard]] double pointerAngle(double value);
[[nodiscard]] QString percent(double value);
} // namespace ZVDial

/// An LED meter of `count` segments from `floorDB` to 0 dB; segment 0 is the lowest.
namespace ZVSegments {
inline constexpr double floorDB = -48;

[[nodiscard]] double top(int index, int count);
/// A segment lights from half a segment below its top.
[[nodiscard]] bool lit(int index, int count, double db);
[[nodiscard]] int litCount(int count, double db);
[[nodiscard]] std::optional<int> holdIndex(int count, double holdDB);
[[nodiscard]] ZVRGB color(double top, const ZVMeterZones& zones);
} // namespace ZVSegments

/// The ring of level ticks around the large microphone button.
namespace ZVMicRing {
inline constexpr int ticks = 36;
inline constexpr double sweep = 270;
inline constexpr int box = 124;
inline constexpr int button = 84;
inline constexpr QSize tickSize{3, 8};
inline constexpr double tickOuterRadius = 55;
inline constexpr double holdRadius = 60;
inline constexpr double holdWidth = 3;
inline constexpr double holdSeconds = 1;

/// Clockwise from straight up.
[[nodiscard]] double angle(int tick);
[[nodiscard]] bool lit(int tick, double db, bool muted);
[[nodiscard]] ZVRGB color(int tick);
/// The strength of the glow behind the ring, 0...1.
[[nodiscard]] double halo(double db, bool muted);
} // namespace ZVMicRing

} // namespace zv
