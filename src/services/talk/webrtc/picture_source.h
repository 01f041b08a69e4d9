#pragma once

/// For this module's sources only.

#include "services/video/frames/pixel_buffer.h"

#include <media/base/adapted_video_track_source.h>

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
    const bool screen_;
};

} // namespace zv
