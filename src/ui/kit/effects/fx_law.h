#pragma once

// What the positions of the effect controls mean. The engine has the same laws; a test holds the two together.

#include <QString>

namespace zv {

/// Maps a control's position, 0 to 1, to a value in its unit, and back.
struct FxLaw {
    enum class Unit { percent, hertz, decibels, q, milliseconds, ratio };
    enum class Taper { linear, exponential };
    /// What position 0 means, if not `lowest`.
    enum class Zero { lowest, off, automatic };

    Unit unit = Unit::percent;
    double lowest = 0;
    double highest = 100;
    Taper taper = Taper::linear;
    Zero zero = Zero::lowest;

    /// The law of a parameter. A plain level reads as a percentage.
    [[nodiscard]] static FxLaw of(const QString& key);

    [[nodiscard]] double value(double position) const;
    /// Limited to the control's range, and never the position that switches it off.
    [[nodiscard]] double position(double value) const;
    [[nodiscard]] bool isOff(double position) const { return zero != Zero::lowest && !(position > 0); }
};

} // namespace zv
