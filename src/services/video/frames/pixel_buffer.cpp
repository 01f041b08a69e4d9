#include "services/video/frames/pixel_buffer.h"

namespace zv {
namespace {

constexpr int kRowAlignment = 64;

int strideOf(PixelFormat format, int width) {
    const int bytes = format == PixelFormat::bgra ? 4 * width : width;
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

} // namespace

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height), stride_(strideOf(format, width)) {
    const int lastPlane = planeCount() - 1;
    bytes_.resize(static_cast<std::size_t>(offset(lastPlane, rows(lastPlane))));
}

PixelView PixelBuffer::view() const {
    PixelView view{format_, width_, height_};
    for (int plane = 0; plane < planeCount(); ++plane) view.planes[plane] = {bytes_.data() + offset(plane, 0), stride_};
    return view;
}

} // namespace zv
