#include "services/talk/webrtc/picture_source.h"

#include <api/video/i420_buffer.h>
#include <libyuv.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zv {
namespace {

/// Chroma comes in blocks of two by two.
constexpr int kSizeAlignment = 2;
/// More pictures than the encoder keeps at once; past them a picture has a buffer of its own.
constexpr std::size_t kPooledBuffers = 8;

/// An NV12 picture as three planes: its own luma, and its chroma split in two.
class KeptPicture : public webrtc::I420BufferInterface {
public:
    KeptPicture(std::shared_ptr<const PixelBuffer> picture, std::shared_ptr<std::vector<std::uint8_t>> chroma)
        : picture_(std::move(picture)), chroma_(std::move(chroma)), luma_(picture_->view().planes[0]) {}

    [[nodiscard]] static int chromaWidth(const PixelBuffer& picture) { return (picture.width() + 1) / 2; }
    [[nodiscard]] static int chromaHeight(const PixelBuffer& picture) { return (picture.height() + 1) / 2; }

    int width() const override { return picture_->width(); }
    int height() const override { return picture_->height(); }
    const std::uint8_t* DataY() const override { return luma_.data; }
    const std::uint8_t* DataU() const override { return chroma_->data(); }
    const std::uint8_t* DataV() const override { return chroma_->data() + chromaBytes(); }
    int StrideY() const override { return luma_.stride; }
    int StrideU() const override { return chromaWidth(*picture_); }
    int StrideV() const override { return chromaWidth(*picture_); }

private:
    [[nodiscard]] std::size_t chromaBytes() const {
        return std::size_t(chromaWidth(*picture_)) * std::size_t(chromaHeight(*picture_));
    }

    const std::shared_ptr<const PixelBuffer> picture_;
    const std::shared_ptr<std::vector<std::uint8_t>> chroma_;
    const PixelView::Plane luma_;
};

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
    send(pixels.width, pixels.height, rotation, timeStamp, [&] { return toI420(pixels); });
}

void PictureSource::feedKept(const std::shared_ptr<const PixelBuffer>& picture, int rotation, double timeStamp) {
    if (picture->format() == PixelFormat::bgra) return feed(picture->view(), rotation, timeStamp);
    send(picture->width(), picture->height(), rotation, timeStamp, [&] { return planarOf(picture); });
}

rtc::scoped_refptr<webrtc::VideoFrameBuffer>
PictureSource::planarOf(const std::shared_ptr<const PixelBuffer>& picture) {
    const int chromaWidth = KeptPicture::chromaWidth(*picture);
    const int chromaHeight = KeptPicture::chromaHeight(*picture);
    const std::size_t bytes = 2 * std::size_t(chromaWidth) * std::size_t(chromaHeight);
    std::shared_ptr<std::vector<std::uint8_t>> chroma;
    {
        const std::lock_guard lock(poolMutex_);
        std::erase_if(chromaPlanes_, [&](const auto& planes) { return planes->size() != bytes; });
        // Only this list hands the planes out, so one that it alone holds stays free while the lock is held.
        const auto free =
            std::ranges::find_if(chromaPlanes_, [](const auto& planes) { return planes.use_count() == 1; });
        if (free != chromaPlanes_.end()) {
            // The count is read without ordering; this orders the last reader's use before the writes below.
            std::atomic_thread_fence(std::memory_order_acquire);
            chroma = *free;
        } else {
            chroma = std::make_shared<std::vector<std::uint8_t>>(bytes);
            if (chromaPlanes_.size() < kPooledBuffers) chromaPlanes_.push_back(chroma);
        }
    }
    const PixelView::Plane interleaved = picture->view().planes[1];
    libyuv::SplitUVPlane(interleaved.data, interleaved.stride, chroma->data(), chromaWidth, chroma->data() + bytes / 2,
                         chromaWidth, chromaWidth, chromaHeight);
    return rtc::make_ref_counted<KeptPicture>(picture, std::move(chroma));
}

void PictureSource::send(int width, int height, int rotation, double timeStamp,
                         const std::function<rtc::scoped_refptr<webrtc::VideoFrameBuffer>()>& buffer) {
    const std::int64_t microseconds = std::llround(timeStamp * 1e6);
    struct {
        int x, y, width, height;
    } crop{};
    int wantedWidth = 0;
    int wantedHeight = 0;
    const bool wanted = AdaptFrame(width, height, microseconds, &wantedWidth, &wantedHeight, &crop.width, &crop.height,
                                   &crop.x, &crop.y);
    if (!wanted || wantedWidth <= 0 || wantedHeight <= 0) return;

    rtc::scoped_refptr<webrtc::VideoFrameBuffer> picture = buffer();
    if (wantedWidth != width || wantedHeight != height) {
        picture = picture->CropAndScale(crop.x, crop.y, crop.width, crop.height, wantedWidth, wantedHeight);
    }
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(picture)
                .set_rotation(static_cast<webrtc::VideoRotation>(rotation))
                .set_timestamp_us(microseconds)
                .build());
}

} // namespace zv
