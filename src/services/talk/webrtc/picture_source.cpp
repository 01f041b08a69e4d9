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

/// An NV12 picture as three planes: its own luma, and its chroma in two planes of their own.
class KeptPicture : public webrtc::I420BufferInterface {
public:
    KeptPicture(std::shared_ptr<const PixelBuffer> picture, SplitChroma chroma)
        : picture_(std::move(picture)), chroma_(std::move(chroma)), luma_(picture_->view().planes[0]) {}

    [[nodiscard]] static int chromaWidth(const PixelBuffer& picture) { return (picture.width() + 1) / 2; }
    [[nodiscard]] static int chromaHeight(const PixelBuffer& picture) { return (picture.height() + 1) / 2; }
    [[nodiscard]] static std::size_t chromaBytes(const PixelBuffer& picture) {
        return std::size_t(chromaWidth(picture)) * std::size_t(chromaHeight(picture));
    }

    int width() const override { return picture_->width(); }
    int height() const override { return picture_->height(); }
    const std::uint8_t* DataY() const override { return luma_.data; }
    const std::uint8_t* DataU() const override { return chroma_.cb->data(); }
    const std::uint8_t* DataV() const override { return chroma_.cr->data(); }
    int StrideY() const override { return luma_.stride; }
    int StrideU() const override { return chromaWidth(*picture_); }
    int StrideV() const override { return chromaWidth(*picture_); }

private:
    const std::shared_ptr<const PixelBuffer> picture_;
    const SplitChroma chroma_;
    const PixelView::Plane luma_;
};

} // namespace

PictureSource::PictureSource(bool screen)
    : AdaptedVideoTrackSource(kSizeAlignment),
      screen_(screen),
      pool_(false, kPooledBuffers),
      chromaPlanes_(2 * kPooledBuffers) {}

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

void PictureSource::feedKept(const std::shared_ptr<const PixelBuffer>& picture, const SplitChroma& chroma, int rotation,
                             double timeStamp) {
    if (picture->format() == PixelFormat::bgra) return feed(picture->view(), rotation, timeStamp);
    send(picture->width(), picture->height(), rotation, timeStamp, [&] { return planarOf(picture, chroma); });
}

rtc::scoped_refptr<webrtc::VideoFrameBuffer> PictureSource::planarOf(const std::shared_ptr<const PixelBuffer>& picture,
                                                                     const SplitChroma& drawn) {
    const std::size_t bytes = KeptPicture::chromaBytes(*picture);
    if (drawn.fits(bytes)) return rtc::make_ref_counted<KeptPicture>(picture, drawn);
    const int chromaWidth = KeptPicture::chromaWidth(*picture);
    const std::shared_ptr<std::vector<std::uint8_t>> cb = chromaPlanes_.take(bytes);
    const std::shared_ptr<std::vector<std::uint8_t>> cr = chromaPlanes_.take(bytes);
    const PixelView::Plane interleaved = picture->view().planes[1];
    libyuv::SplitUVPlane(interleaved.data, interleaved.stride, cb->data(), chromaWidth, cr->data(), chromaWidth,
                         chromaWidth, KeptPicture::chromaHeight(*picture));
    return rtc::make_ref_counted<KeptPicture>(picture, SplitChroma{cb, cr});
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
