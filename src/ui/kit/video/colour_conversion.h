#pragma once

#include "services/video/frames/pixel_buffer.h"

#include <QImage>

namespace zv {

/// Writes an NV12 (BT.709) or BGRA picture as opaque 32-bit pixels into `rgb`, which has its size.
void convertToRgb(const PixelView& pixels, QImage& rgb);

} // namespace zv
