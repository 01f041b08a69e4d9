#pragma once

#include "ui/kit/chrome/main_header.h"
#include "ui/kit/design/zv_rgb.h"

#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

namespace zv {

/// A corner of the stage.
struct StageCorner {
    bool left;
    bool top;

    static const StageCorner topLeft;
    static const StageCorner topRight;
    static const StageCorner bottomLeft;
    static const StageCorner bottomRight;
    static const std::array<StageCorner, 4> allCases;

    [[nodiscard]] static std::optional<StageCorner> named(const QString& rawValue);
    /// A point on a middle line counts as right or bottom.
    [[nodiscard]] static StageCorner nearest(QPointF point, QSizeF stage);
    [[nodiscard]] QString rawValue() const;

    bool operator==(const StageCorner&) const = default;
};

inline constexpr StageCorner StageCorner::topLeft{true, true};
inline constexpr StageCorner StageCorner::topRight{false, true};
inline constexpr StageCorner StageCorner::bottomLeft{true, false};
inline constexpr StageCorner StageCorner::bottomRight{false, false};
inline constexpr std::array<StageCorner, 4> StageCorner::allCases{topLeft, topRight, bottomLeft, bottomRight};

/// The main window's colours that the palette lacks.
namespace ArtistInk {
inline constexpr ZVRGB stage{0x0E0B09};
inline constexpr ZVRGB recText{0xFFB4B6};
inline constexpr ZVRGB plate{0x140F0C};
inline constexpr ZVRGB drawer{0x1C1613};
inline constexpr ZVRGB avatar{0x29211D};
inline constexpr ZVRGB initial{0xE7C3A4};
} // namespace ArtistInk

/// The dimensions of the session layout, in points and seconds, and the rules that follow from them.
namespace ArtistLayout {

inline constexpr int header = ZVWindowMetrics::header;
inline constexpr int bottom = ZVWindowMetrics::bottom;
inline constexpr int rowInset = ZVWindowMetrics::inset;
inline constexpr const char* textWidthKey = "artist.textPanelWidth";

// The stage
inline constexpr int stageRadius = ZVWindowMetrics::stageRadius;
inline constexpr int drawerInset = ZVWindowMetrics::drawerInset;
inline constexpr int drawerWidth = ZVWindowMetrics::drawerWidth;
inline constexpr int drawerEdge = drawerWidth + drawerInset;
inline constexpr int plateInset = ZVWindowMetrics::stageInset;
/// Between a plate or the self view and the control beside which it gives way.
inline constexpr int plateGap = 8;
inline constexpr double plateMove = 0.3;
inline constexpr double swapDuration = 0.25;
inline constexpr QSize pipSmall{208, 117};
inline constexpr QSize pipBig{304, 171};
inline constexpr int pipCaptionRow = 28;
inline constexpr int pipTop = 76;
inline constexpr QSize pipPill{64, 30};

// The bottom bar
inline constexpr int bottomPad = ZVWindowMetrics::bottomPad;
inline constexpr int bottomGap = ZVWindowMetrics::bottomGap;
inline constexpr int faderLabel = 84;
inline constexpr int faderTrackMin = 90;
inline constexpr int faderTrackMax = 200;
inline constexpr int faderSwitch = 52;
inline constexpr int faderColumnGap = 14;
inline constexpr int faderDividerGap = 2;
inline constexpr int micSegments = 30;
inline constexpr int meterLaneGap = 2;
inline constexpr int meterHeight = 8;
inline constexpr int meterGap = 1;
inline constexpr int metersBottomAir = 0;
inline constexpr int rightGap = 16;
inline constexpr int rightTextMin = 120;
inline constexpr int rightTextMax = 240;
/// How much higher the bar grows where its status line stands over the faders: a talk button, less the air that the
/// faders leave, so that a window on a screen 600 pixels high at 1.5 still holds the bar whole.
inline constexpr int statusOverRow = 40;

/// The middle of what the drawer leaves of the stage.
[[nodiscard]] double plateCenter(double stageWidth, bool soundOpen);
[[nodiscard]] int tagLeading(bool soundOpen);

/// The self view's size for a picture of `aspect`, kept between 1:2 and 2:1.
[[nodiscard]] QSize pipSize(std::optional<double> aspect, bool big);
[[nodiscard]] int pipOffHeight(QSize size);
/// `size`, shrunk into the free part of the stage, but not so far that it shows nothing.
[[nodiscard]] QSize pipFit(QSize size, QSize stage, bool soundOpen);
[[nodiscard]] QPoint pipOrigin(StageCorner corner, QSize size, QSize stage, bool soundOpen);
/// The self view's `frame`, moved beside `control`, a control in a corner of the stage, where it lies over it: on its
/// left, as far from it as the take's plate keeps, at the same height. On a stage too low for both, one above the
/// other, the self view at its least size so leaves the control whole.
[[nodiscard]] QRect pipClearOf(QRect frame, QRect control);

/// The width of each group beside the microphone button.
[[nodiscard]] double sideColumn(double windowWidth);
[[nodiscard]] constexpr int faderRow(int track = faderTrackMax) {
    return track + faderLabel + faderSwitch + 2 * faderColumnGap;
}
/// The width that a status text of `textWidth` gets in a group that is `side` wide.
[[nodiscard]] int statusWidth(double side, int textWidth);
[[nodiscard]] int faderTrack(double side, int statusWidth);
/// Whether the status line at its least width fits beside the faders at their least length in a group `side` wide.
/// Where it does not, as on a small screen at a large scale, it stands in a row of its own over them.
[[nodiscard]] constexpr bool statusBeside(double side) {
    return side >= faderRow(faderTrackMin) + rightGap + rightTextMin;
}
/// The track of faders under the status line: the whole group, and shorter than the least beside it where that
/// is all there is.
[[nodiscard]] int faderTrackUnderStatus(double side);

} // namespace ArtistLayout

} // namespace zv
