#pragma once

#include "services/video/frames/pixel_buffer.h"

#include <cstdint>
#include <memory>

namespace zv {

/// The clock of every time stamp in the video path, in seconds. It is the system clock's uptime.
[[nodiscard]] double zvv_now();

/// One picture. It never changes, so threads share it freely.
class ZVVFrame {
public:
    ZVVFrame(std::shared_ptr<const PixelBuffer> buffer, double arrivalTime, double captureTime, int degrees);
    ~ZVVFrame();
    ZVVFrame(const ZVVFrame&) = delete;
    ZVVFrame& operator=(const ZVVFrame&) = delete;

    /// How many frames exist in the process.
    [[nodiscard]] static std::int64_t liveCount();

    /// `rotation` as one of 0 to 359.
    [[nodiscard]] int uprightTurn() const { return (rotation % 360 + 360) % 360; }

    const std::shared_ptr<const PixelBuffer> pixelBuffer;
    const double arrival;
    const double capture;
    const int rotation;      ///< Degrees to turn it clockwise for display.
    const std::uint64_t seq; ///< Counts all frames of the process, from 1.
    const int width;
    const int height;
};

using ZVVFramePtr = std::shared_ptr<const ZVVFrame>;

/// Takes a source's pictures on the source's own thread: the sending side of a video link.
class VideoOutput {
public:
    virtual ~VideoOutput() = default;
    virtual void takePicture(const PixelView& pixels, int rotation, double timeStamp) = 0;
    /// A picture that stays as it is for as long as anyone holds it, which an output may keep instead of a copy.
    virtual void takeKeptPicture(const std::shared_ptr<const PixelBuffer>& picture, int rotation, double timeStamp) {
        takePicture(picture->view(), rotation, timeStamp);
    }
};

} // namespace zv
