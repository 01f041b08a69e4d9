#pragma once

#include <QFont>
#include <QString>

namespace zv {

/// A style of the interface typeface, Inter. One point is one logical pixel.
/// Unlike a QFont it can be a constant: `Font{12, QFont::Medium}.numbers()`.
struct Font {
    double size = 13;
    QFont::Weight weight = QFont::Normal;
    double tracking = 0;
    bool equalDigits = false;
    bool fixedPitch = false;

    /// With digits of equal width, so that a changing number does not jitter.
    [[nodiscard]] constexpr Font numbers() const { return {size, weight, tracking, true, fixedPitch}; }
    /// With `points` of extra space after every letter.
    [[nodiscard]] constexpr Font tracked(double points) const {
        return {size, weight, points, equalDigits, fixedPitch};
    }
    /// In the system's fixed-pitch typeface, for codes and paths.
    [[nodiscard]] constexpr Font monospaced() const { return {size, weight, tracking, equalDigits, true}; }

    [[nodiscard]] QFont qfont() const;
    operator QFont() const { return qfont(); }

    /// The width of `text` on one line, rounded up to a whole point.
    [[nodiscard]] int width(const QString& text) const;
    [[nodiscard]] int lineHeight() const;

    constexpr bool operator==(const Font&) const = default;
};

namespace ZVFont {
inline constexpr Font brand{15, QFont::Medium};
inline constexpr double brandTracking = 4.2;
inline constexpr Font session{14};
inline constexpr Font title{15, QFont::DemiBold};
inline constexpr Font body{13};
inline constexpr Font bodyStrong{13, QFont::DemiBold};
inline constexpr Font take{14};
inline constexpr Font small{12};
inline constexpr Font caption{11};
inline constexpr Font label{11, QFont::DemiBold};
inline constexpr double labelTracking = 1.0;
inline constexpr Font tick{10};
inline constexpr Font initial{48, QFont::Light};
inline constexpr Font initialSmall{26, QFont::Light};
} // namespace ZVFont

} // namespace zv
