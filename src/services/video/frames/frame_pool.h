#pragma once

#include "services/video/frames/frame.h"

#include <atomic>
#include <memory>

namespace zv {

/// Copies borrowed pictures into recycled buffers, so that a camera or a decoder has its own back at once.
/// Any thread. Frames may outlive the pool.
class ZVVPool {
public:
    ZVVPool();

    /// I420 becomes NV12; the other formats stay. Null for a picture without pixels.
    [[nodiscard]] ZVVFramePtr frameFromBuffer(const PixelView& source, double arrival, double capture, int rotation);
    /// A recycled buffer for a source that draws its own pictures. Once drawn, it can become a frame as it is,
    /// without a copy; it returns to the pool when the last frame that holds it goes.
    [[nodiscard]] std::shared_ptr<PixelBuffer> buffer(PixelFormat format, int width, int height);

    [[nodiscard]] std::uint64_t copies() const { return copies_; }
    [[nodiscard]] std::uint64_t unsupported() const { return unsupported_; }

private:
    class Shelf;

    std::shared_ptr<Shelf> shelf_;
    std::atomic<std::uint64_t> copies_ = 0;
    std::atomic<std::uint64_t> unsupported_ = 0;
};

} // namespace zv
