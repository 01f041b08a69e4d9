#pragma once

#include <QRectF>

#include <optional>

/// Where windows go on a screen. In these rules y grows upwards; `chrome` is the title bar's height.
namespace zv::WindowFit {

enum class AuxPlacement { right, left, over };

struct AuxFrame {
    QRectF frame;
    AuxPlacement placement;
};

/// The design size, or as much of it as the screen has room for, centred.
[[nodiscard]] QRectF initialFrame(const QRectF& visible, double chrome);
[[nodiscard]] QSizeF minContent(const QRectF& visible, double chrome);
/// `rect`, moved and if need be shrunk into `bounds`.
[[nodiscard]] QRectF clamp(const QRectF& rect, const QRectF& bounds);
/// `saved` while it is still large enough and on the screen, else the initial frame.
[[nodiscard]] QRectF launchFrame(const std::optional<QRectF>& saved, const QRectF& visible, double chrome);
/// Next to the frame `beside`, their tops in line; over its right side when neither side has room.
[[nodiscard]] AuxFrame auxFrame(QSizeF size, const QRectF& beside, const QRectF& visible);

} // namespace zv::WindowFit
