#pragma once

/// For this module's sources only.

#include "services/video/frames/pixel_buffer.h"

#include <common_video/include/video_frame_buffer_pool.h>
#include <media/base/adapted_video_track_source.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

/// Feeds our pictures to a WebRTC track, in the size and at the rate that its encoder wants.
class PictureSource : public rtc::AdaptedVideoTrackSource {
public:
    explicit PictureSource(bool screen);

    void adaptOutput(int width, int height, int fps);
    /// Any thread.
    void feed(const PixelView& pixels, int rotation, double timeStamp);
    /// The same for a picture that does not change while it is held. The encoder reads an NV12 picture's luma
    /// where it lies; only its chroma is split into planes of their own.
    void feedKept(const std::shared_ptr<const PixelBuffer>& picture, int rotation, double timeStamp);

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return screen_; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    /// A buffer for the next picture: one that the encoder has let go of, else a new one.
    rtc::scoped_refptr<webrtc::I420Buffer> bufferFor(int width, int height);
    rtc::scoped_refptr<webrtc::I420Buffer> toI420(const PixelView& pixels);
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> planarOf(const std::shared_ptr<const PixelBuffer>& picture);
    /// Hands a picture on in the size that the encoder asked for, if it wants one now.
    void send(int width, int height, int rotation, double timeStamp,
              const std::function<rtc::scoped_refptr<webrtc::VideoFrameBuffer>()>& buffer);

    const bool screen_;
    std::mutex poolMutex_;
    /// The pictures in flight to the encoder, kept for the next ones: a new buffer for each of thirty a second
    /// would leave the allocator holding freed ones of the size of a picture in each thread's arena.
    webrtc::VideoFrameBufferPool pool_;
    /// The chroma planes of kept pictures in flight, likewise kept for the next ones.
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> chromaPlanes_;
};

} // namespace zv
