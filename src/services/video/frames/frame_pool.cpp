#include "services/video/frames/frame_pool.h"

#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>

#include <mutex>

namespace zv {
namespace {

constexpr std::size_t kSpareBuffers = 4;

void copyPixels(const PixelView& source, PixelBuffer& copy) {
    const auto& [first, second, third] = source.planes;
    switch (source.format) {
    case PixelFormat::bgra:
        libyuv::ARGBCopy(first.data, first.stride, copy.row(0, 0), copy.stride(), source.width, source.height);
        return;
    case PixelFormat::i420:
        libyuv::I420ToNV12(first.data, first.stride, second.data, second.stride, third.data, third.stride,
                           copy.row(0, 0), copy.stride(), copy.row(1, 0), copy.stride(), source.width, source.height);
        return;
    case PixelFormat::nv12Video:
    case PixelFormat::nv12Full:
        libyuv::NV12Copy(first.data, first.stride, second.data, second.stride, copy.row(0, 0), copy.stride(),
                         copy.row(1, 0), copy.stride(), source.width, source.height);
        return;
    }
}

} // namespace

/// The buffers that no frame uses.
class ZVVPool::Shelf {
public:
    std::unique_ptr<PixelBuffer> take(PixelFormat format, int width, int height) {
        const std::lock_guard lock(mutex_);
        std::erase_if(spare_, [&](const auto& buffer) {
            return buffer->format() != format || buffer->width() != width || buffer->height() != height;
        });
        if (spare_.empty()) return std::make_unique<PixelBuffer>(format, width, height);
        auto buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }

    void putBack(std::unique_ptr<PixelBuffer> buffer) {
        const std::lock_guard lock(mutex_);
        if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<PixelBuffer>> spare_;
};

ZVVPool::ZVVPool() : shelf_(std::make_shared<Shelf>()) {}

ZVVFramePtr ZVVPool::frameFromBuffer(const PixelView& source, double arrival, double capture, int rotation) {
    if (source.isEmpty()) {
        ++unsupported_;
        return nullptr;
    }
    const PixelFormat format = source.format == PixelFormat::i420 ? PixelFormat::nv12Video : source.format;
    const std::shared_ptr<PixelBuffer> copy = buffer(format, source.width, source.height);
    copyPixels(source, *copy);
    ++copies_;
    return std::make_shared<const ZVVFrame>(copy, arrival, capture, rotation);
}

std::shared_ptr<PixelBuffer> ZVVPool::buffer(PixelFormat format, int width, int height) {
    const auto recycle = [shelf = shelf_](PixelBuffer* used) { shelf->putBack(std::unique_ptr<PixelBuffer>(used)); };
    return {shelf_->take(format, width, height).release(), recycle};
}

} // namespace zv
