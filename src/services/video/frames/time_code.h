#pragma once

#include "services/video/frames/pixel_buffer.h"

namespace zv {

/// Paints 32 bars across the top eighteenth of an NV12 picture, the lowest bit at the left: 24 bits of
/// milliseconds and 8 that check them. They survive compression, so a screenshot tells a frame's age.
void zvv_tc_write_nv12(PixelBuffer& picture, double seconds);

} // namespace zv
