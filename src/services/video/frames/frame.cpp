#include "services/video/frames/frame.h"

#include "os/clock.h"

#include <atomic>

namespace zv {
namespace {

std::atomic<std::uint64_t> framesMade = 0;
std::atomic<std::int64_t> framesAlive = 0;

} // namespace

double zvv_now() {
    return os::monotonicSeconds();
}

ZVVFrame::ZVVFrame(std::shared_ptr<const PixelBuffer> buffer, double arrivalTime, double captureTime, int degrees)
    : pixelBuffer(std::move(buffer)),
      arrival(arrivalTime),
      capture(captureTime),
      rotation(degrees),
      seq(++framesMade),
      width(pixelBuffer->width()),
      height(pixelBuffer->height()) {
    ++framesAlive;
}

ZVVFrame::~ZVVFrame() {
    --framesAlive;
}

std::int64_t ZVVFrame::liveCount() {
    return framesAlive;
}

} // namespace zv
