#pragma once

#include "ui/kit/design/palette.h"
#include "ui/kit/meters/bitmap.h"

#include <QSize>

#include <optional>

class QWidget;

/// Turns views into pixels without a window on screen, as a still rendering in the dark scheme.
/// `view` has no parent; it is borrowed for the call and is hidden afterwards.
namespace zv::ZVRender {

/// `view` in a frame of `size` points, centred if it cannot fill it.
std::optional<ZVBitmap> image(QWidget& view, QSize size, double scale = 1, const ZVRGB& background = ZVColor::bg);

/// The same at the height that `view` asks for at `width`.
std::optional<ZVBitmap> settingsWindow(QWidget& view, int width, double scale = 1,
                                       const ZVRGB& background = ZVColor::bg);

/// The box around the texts that are cut off at `size`; nothing when all of them fit.
std::optional<QRect> truncation(QWidget& view, QSize size);

} // namespace zv::ZVRender
