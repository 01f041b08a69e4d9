#include "services/talk/webrtc/picture_source.h"

#include <api/video/i420_buffer.h>
#include <libyuv.h>

#include <cmath>

namespace zv {
namespace {

/// Chroma comes in blocks of two by two.
constexpr int kSizeAlignment = 2;

rtc::scoped_refptr<webrtc::I420Buffer> toI420(const PixelView& pixels) {
    const auto& [first, second, third] = pixels.planes;
    if (pixels.format == PixelFormat::i420) {
        return webrtc::I420Buffer::Copy(pixels.width, pixels.height, first.data, first.stride, second.data,
                                        second.stride, third.data, third.stride);
    }
    auto out = webrtc::I420Buffer::Create(pixels.width, pixels.height);
    if (pixels.format == PixelFormat::bgra) {
        libyuv::ARGBToI420(first.data, first.stride, out->MutableDataY(), out->StrideY(), out->MutableDataU(),
                           out->StrideU(), out->MutableDataV(), out->StrideV(), pixels.width, pixels.height);
    } else {
        libyuv::NV12ToI420(first.data, first.stride, second.data, second.stride, out->MutableDataY(), out->StrideY(),
                           out->MutableDataU(), out->StrideU(), out->MutableDataV(), out->StrideV(), pixels.width,
                           pixels.height);
    }
    return out;
}

} // namespace

PictureSource::PictureSource(bool screen) : AdaptedVideoTrackSource(kSizeAlignment), screen_(screen) {}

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
