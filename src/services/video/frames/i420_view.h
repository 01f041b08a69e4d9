#pragma once

#include "services/video/frames/pixel_buffer.h"

namespace zv {

/// The pixels of one of WebRTC's I420 buffers. A template, so that this header needs none of WebRTC's.
template <class I420Buffer>
[[nodiscard]] PixelView i420View(const I420Buffer& buffer) {
    return {
        PixelFormat::i420,
        buffer.width(),
        buffer.height(),
        {{{buffer.DataY(), buffer.StrideY()}, {buffer.DataU(), buffer.StrideU()}, {buffer.DataV(), buffer.StrideV()}}}};
}

} // namespace zv
