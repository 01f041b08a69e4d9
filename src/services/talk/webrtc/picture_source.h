#pragma once

/// For this module's sources only.

#include "services/video/frames/pixel_buffer.h"

#include <common_video/include/video_frame_buffer_pool.h>
#include <media/base/adapted_video_track_source.h>

#include <mutex>

namespace zv {

/// Feeds our pictures to a WebRTC track, in the size and at the rate that its encoder wants.
class PictureSource : public rtc::AdaptedVideoTrackSource {
public:
    explicit PictureSource(bool screen);

    void adaptOutput(int width, int height, int fps);
    /// Any thread.
    void feed(const PixelView& pixels, int rotation, double timeStamp);

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return screen_; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    /// A buffer for the next picture: one that the encoder has let go of, else a new one.
    rtc::scoped_refptr<webrtc::I420Buffer> bufferFor(int width, int height);
    rtc::scoped_refptr<webrtc::I420Buffer> toI420(const PixelView& pixels);

    const bool screen_;
    std::mutex poolMutex_;
    /// The pictures in flight to the encoder, kept for the next ones: a new buffer for each of thirty a second
    /// would leave the allocator holding freed ones of the size of a picture in each thread's arena.
    webrtc::VideoFrameBufferPool pool_;
};

} // namespace zv
