#pragma once

#include "services/video/frames/frame.h"

#include <QImage>

#include <optional>

namespace zv::test {

/// A BGRA frame of the image.
[[nodiscard]] ZVVFramePtr frameOf(const QImage& image, int rotation = 0);

/// How many seconds ago the test pattern that fills `picture` was made; none when its time code does not check.
[[nodiscard]] std::optional<double> timeCodeAge(const QImage& picture);

} // namespace zv::test
