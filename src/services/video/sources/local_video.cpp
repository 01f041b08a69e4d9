#include "services/video/sources/local_video.h"

#include "services/video/sources/test_pattern.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>

namespace zv {
namespace {

constexpr int kCameraFps = 30;
constexpr std::int64_t kWantedArea = 1280 * 720;
/// A time stamp further from now than this is of some other clock.
constexpr double kPlausibleStampSeconds = 1;

/// Lower is better: the full frame rate first, then the size.
std::int64_t scoreOf(const CaptureFormat& format) {
    constexpr std::int64_t slowPenalty = 100'000'000;
    const bool slow = format.maxFps + 0.5 < kCameraFps;
    return (slow ? slowPenalty : 0) + std::abs(std::int64_t{format.width} * format.height - kWantedArea);
}

/// Calls `beat` after a delay and then at a steady rate, until told to stop. Missed beats are skipped.
void keepBeat(const std::stop_token& stop, double delaySeconds, int perSecond, const std::function<void()>& beat) {
    using namespace std::chrono;
    const nanoseconds interval = std::max(nanoseconds(seconds(1)) / perSecond, nanoseconds(1));
    auto due = steady_clock::now() + duration_cast<nanoseconds>(duration<double>(std::max(delaySeconds, 0.0)));
    std::mutex mutex;
    std::condition_variable_any sleeper;
    std::unique_lock lock(mutex);
    while (!sleeper.wait_until(lock, stop, due, [&stop] { return stop.stop_requested(); })) {
        beat();
        due += interval * ((steady_clock::now() - due) / interval + 1);
    }
}

} // namespace

ZVVLocalVideo::ZVVLocalVideo(CameraSystem& cameras, Clock& clock) : cameras_(cameras), clock_(clock) {}

ZVVLocalVideo::~ZVVLocalVideo() {
    stop();
}

void ZVVLocalVideo::addOutput(const std::shared_ptr<VideoOutput>& output) {
    removeOutput(output);
    const std::lock_guard lock(outputsMutex_);
    outputs_.push_back(output);
}

void ZVVLocalVideo::removeOutput(const std::shared_ptr<VideoOutput>& output) {
    const std::lock_guard lock(outputsMutex_);
    std::erase_if(outputs_, [&output](const auto& held) { return held.expired() || held.lock() == output; });
}

void ZVVLocalVideo::startCamera(Started done) {
    if (!done) done = [](const auto&) {};
    if (!cameras_.accessGranted()) return done(ZVVideoError{"нет разрешения «Камера»"});
    stopForSwitch();
    if (const auto error = openCamera(done)) {
        setRunning(false);
        done(error);
    }
}

std::optional<ZVVideoError> ZVVLocalVideo::openCamera(const Started& done) {
    const auto devices = cameras_.devices();
    const auto device = cameraID ? std::ranges::find(devices, *cameraID, &CaptureDevice::uniqueID) : devices.begin();
    if (device == devices.end()) return ZVVideoError{devices.empty() ? "камеры нет" : "выбранной камеры нет"};
    const auto formats = cameras_.formats(*device);
    if (formats.empty()) return ZVVideoError{"у камеры нет подходящего формата"};

    const Started conclude = [this, done, source = source_.token()](const std::optional<ZVVideoError>& error) {
        if (!source.expired()) setRunning(!error);
        done(error);
    };
    CameraSystem::Events events;
    events.started = [conclude, mainThread = mailbox_.sender()](std::optional<ZVVideoError> error) {
        mainThread.post([conclude, error] { conclude(error); });
    };
    events.picture = [this](const PixelView& pixels, int rotation, double timeStamp) {
        accept(Origin::own, pixels, rotation, timeStamp);
    };
    camera_ = cameras_.start(*device, std::ranges::min(formats, {}, scoreOf), kCameraFps, std::move(events));
    return std::nullopt;
}

void ZVVLocalVideo::startSynthetic(int width, int height, int fps) {
    stopForSwitch();
    patternThread_ = std::jthread([this, width, height, fps, delay = synthStartDelay](const std::stop_token& stop) {
        pthread_setname_np(pthread_self(), "zvv.synth");
        TestPattern pattern(width, height);
        keepBeat(stop, delay, fps < 1 ? kCameraFps : fps, [&] {
            if (synthHold) return;
            // Drawn straight into a buffer of the preview's pool, which the preview then shows as it is.
            const double now = zvv_now();
            std::shared_ptr<PixelBuffer> picture =
                pool_.buffer(PixelFormat::nv12Video, pattern.width(), pattern.height());
            pattern.drawNext(*picture, now);
            if (!admit(Origin::own, picture->view())) return;
            for (const auto& output : liveOutputs()) output->takeKeptPicture(picture, 0, now);
            publish(std::make_shared<const ZVVFrame>(std::move(picture), zvv_now(), now, 0));
        });
    });
    if (synthStartDelay > 0) {
        delayedStart_ = clock_.after(synthStartDelay, [this] { setRunning(true); });
    } else {
        setRunning(true);
    }
}

void ZVVLocalVideo::startScreen(const QRectF& content, const QRectF& face) {
    if (!screenMode_) stopSources();
    screenMode_ = true;
    const bool changed = bus_->contentRect() != content || bus_->faceRect() != face;
    bus_->setShareLayout(content, face);
    if (running_ && changed) postChange();
    setRunning(true);
}

void ZVVLocalVideo::stop() {
    stopSources();
    setRunning(false);
}

void ZVVLocalVideo::pushPixelBuffer(const PixelView& pixels) {
    accept(Origin::screen, pixels, 0, zvv_now());
}

void ZVVLocalVideo::pushExternal(const PixelView& pixels, int rotation) {
    const bool quarterTurns = rotation == 90 || rotation == 180 || rotation == 270;
    if (running_) accept(Origin::external, pixels, quarterTurns ? rotation : 0, zvv_now());
}

void ZVVLocalVideo::setPreviewOnly(bool previewOnly) {
    if (previewOnly_.exchange(previewOnly) != previewOnly) postChange();
}

void ZVVLocalVideo::accept(Origin origin, const PixelView& pixels, int rotation, double timeStamp) {
    if (!admit(origin, pixels)) return;
    const double now = zvv_now();
    const double capture = std::abs(timeStamp - now) > kPlausibleStampSeconds ? now : timeStamp;
    ZVVFramePtr frame = pool_.frameFromBuffer(pixels, now, capture, rotation);
    // The outputs keep the preview's copy, which never changes, rather than copying the picture again.
    for (const auto& output : liveOutputs()) {
        if (frame) {
            output->takeKeptPicture(frame->pixelBuffer, rotation, timeStamp);
        } else {
            output->takePicture(pixels, rotation, timeStamp);
        }
    }
    publish(std::move(frame));
}

bool ZVVLocalVideo::admit(Origin origin, const PixelView& pixels) {
    const Origin wanted = screenMode_ ? Origin::screen : externalCamera ? Origin::external : Origin::own;
    if (origin != wanted || pixels.isEmpty()) return false;
    if (origin == Origin::external) ++externalFrames_;
    ++framesCaptured_;
    return true;
}

void ZVVLocalVideo::publish(ZVVFramePtr frame) {
    bus_->setState(ZVVState::live);
    bus_->publish(std::move(frame));
}

std::vector<std::shared_ptr<VideoOutput>> ZVVLocalVideo::liveOutputs() {
    std::vector<std::shared_ptr<VideoOutput>> live;
    if (previewOnly_) return live;
    const std::lock_guard lock(outputsMutex_);
    for (const auto& held : outputs_) {
        if (auto output = held.lock()) live.push_back(std::move(output));
    }
    return live;
}

/// A running share gives way to the next source without the picture going dark in between.
void ZVVLocalVideo::stopForSwitch() {
    if (!screenMode_ || !running_) return stop();
    stopSources();
    postChange();
}

void ZVVLocalVideo::stopSources() {
    source_.renew();
    camera_.reset();
    delayedStart_.cancel();
    patternThread_ = {};
    if (screenMode_.exchange(false)) bus_->setShareLayout({}, {});
}

void ZVVLocalVideo::setRunning(bool running) {
    if (running_.exchange(running) != running) postChange();
    // Not only on a change: a camera may show a picture before it counts as running.
    if (running || bus_->state() == ZVVState::off) return;
    bus_->setState(ZVVState::off);
    bus_->publish(nullptr);
}

void ZVVLocalVideo::postChange() {
    mailbox_.post([this] { runningChanged_.notify(); });
}

} // namespace zv
