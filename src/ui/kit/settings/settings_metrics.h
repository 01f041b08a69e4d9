#pragma once

#include <QRectF>
#include <QSize>

#include <optional>

/// The sizes of the settings window and the rule that keeps it on its screen. Y grows downwards.
namespace zv::ZVSettingsMetrics {

inline constexpr QSize window{680, 600};
inline constexpr int titleBar = 38;
inline constexpr QSize content{window.width(), window.height() - titleBar};

/// The window with its tabs on top.
inline constexpr int topWidth = 660;
inline constexpr QSize topWindow{topWidth, 700};

inline constexpr int labelWidth = 132;
inline constexpr int labelGap = 14; ///< Between a row's label and its controls.
inline constexpr int controlHeight = 28;
inline constexpr int popupWide = 300;
inline constexpr int popupSmall = 150;

/// The least distance from every edge of the screen's visible area.
inline constexpr int screenMargin = 8;

/// The frame for `contentHeight` under `chrome` points of title bar, shrunk and moved into `visible`.
/// It keeps the top left corner of a `current` frame, and is centred without one; a frame too tall for the room
/// below its top rises. With the pointer over it, a `current` frame inside the area grows no further than the
/// area's bottom instead, so that its top does not move away from the pointer.
QRectF windowFrame(double contentHeight, const std::optional<QRectF>& current, const QRectF& visible, double chrome,
                   std::optional<double> width = {}, bool pointerOver = false);

/// As much of `content` as `visible` has room for.
QSizeF fittedContent(const QRectF& visible, double chrome);

} // namespace zv::ZVSettingsMetrics
