#pragma once

#include "services/video/frames/frame.h"

#include <QRectF>

#include <vector>

namespace zv {

/// The faces in a frame as it is displayed, 0 to 1 from the top left; none when the search fails.
/// Any thread but the main one: it takes tens of milliseconds.
[[nodiscard]] std::vector<QRectF> findFaces(const ZVVFrame& frame);

} // namespace zv
