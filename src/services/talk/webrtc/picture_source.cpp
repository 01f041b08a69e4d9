#include "services/talk/webrtc/picture_source.h"

#include <api/video/i420_buffer.h>
#include <libyuv.h>

#include <cmath>

namespace zv {
namespace {

/// Chroma comes in blocks of two by two.
constexpr int kSizeAlignment = 2;
/// More pictures than the encoder keeps at once; past them a picture has a buffer of its own.
constexpr std::size_t kPooledBuffers = 8;

} // namespace

PictureSource::PictureSource(bool screen)
    : AdaptedVideoTrackSource(kSizeAlignment), screen_(screen), pool_(false, kPooledBuffers) {}

rtc::scoped_refptr<webrtc::I420Buffer> PictureSource::bufferFor(int width, int height) {
    const std::lock_guard lock(poolMutex_);
    if (auto pooled = pool_.CreateI420Buffer(width, height)) return pooled;
    return webrtc::I420Buffer::Create(width, height);
}

rtc::scoped_refptr<webrtc::I420Buffer> PictureSource::toI420(const PixelView& pixels) {
    const auto& [first, second, third] = pixels.planes;
    auto out = bufferFor(pixels.width, pixels.height);
    switch (pixels.format) {
    case PixelFormat::i420:
        libyuv::I420Copy(first.data, first.stride, second.data, second.stride, third.data, third.stride,
                         out->MutableDataY(), out->StrideY(), out->MutableDataU(), out->StrideU(), out->MutableDataV(),
                         out->StrideV(), pixels.width, pixels.height);
        break;
    case PixelFormat::bgra:
        libyuv::ARGBToI420(first.data, first.stride, out->MutableDataY(), out->StrideY(), out->MutableDataU(),
                           out->StrideU(), out->MutableDataV(), out->StrideV(), pixels.width, pixels.height);
        break;
    case PixelFormat::nv12Video:
    case PixelFormat::nv12Full:
        libyuv::NV12ToI420(first.data, first.stride, second.data, second.stride, out->MutableDataY(), out->StrideY(),
                           out->MutableDataU(), out->StrideU(), out->MutableDataV(), out->StrideV(), pixels.width,
                           pixels.height);
        break;
    }
    return out;
}

void PictureSource::adaptOutput(int width, int height, int fps) {
    video_adapter()->OnOutputFormatRequest(std::pair(width, height), width * height, fps);
}

void PictureSource::feed(const PixelView& pixels, int rotation, double timeStamp) {
    const std::int64_t microseconds = std::llround(timeStamp * 1e6);
    struct {
        int x, y, width, height;
    } crop{};
    int width = 0;
    int height = 0;
    const bool wanted = AdaptFrame(pixels.width, pixels.height, microseconds, &width, &height, &crop.width,
                                   &crop.height, &crop.x, &crop.y);
    if (!wanted || width <= 0 || height <= 0) return;

    rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = toI420(pixels);
    if (width != pixels.width || height != pixels.height) {
        buffer = buffer->CropAndScale(crop.x, crop.y, crop.width, crop.height, width, height);
    }
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(buffer)
                .set_rotation(static_cast<webrtc::VideoRotation>(rotation))
                .set_timestamp_us(microseconds)
                .build());
}

} // namespace zv
