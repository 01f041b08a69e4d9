#pragma once

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "runtime/listeners.h"
#include "services/video/frames/frame_bus.h"
#include "services/video/frames/frame_pool.h"
#include "services/video/sources/camera_system.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace zv {

/// The performer's own picture, from one source at a time: a camera, a test pattern, a shared screen or a
/// paired phone. Each picture goes to the outputs that send it, and a copy to the bus for previews.
/// Main thread only, but for the two `push` functions.
class ZVVLocalVideo {
public:
    using Started = std::function<void(const std::optional<ZVVideoError>&)>;

    explicit ZVVLocalVideo(CameraSystem& cameras = systemCameras(), Clock& clock = systemClock());
    ~ZVVLocalVideo();

    [[nodiscard]] static std::vector<CaptureDevice> cameras() { return systemCameras().devices(); }

    [[nodiscard]] const ZVVBusPtr& bus() const { return bus_; }

    /// Outputs are held weakly.
    void addOutput(const std::shared_ptr<VideoOutput>& output);
    void removeOutput(const std::shared_ptr<VideoOutput>& output);

    /// Calls `done` once: at once when no camera can be tried, else with the camera's answer. It does so even
    /// when the source was stopped or replaced meanwhile; `running` tells what holds now.
    void startCamera(Started done = {});
    void startSynthetic(int width, int height, int fps);
    /// The rectangles are those of `ZVVFrameBus::setShareLayout`. Pictures then come through `pushPixelBuffer`.
    void startScreen(const QRectF& content, const QRectF& face);
    void stop();

    void pushPixelBuffer(const PixelView& pixels);
    /// A picture of the phone; taken only while `externalCamera` is set and a source runs.
    void pushExternal(const PixelView& pixels, int rotation);

    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] bool sending() const { return running_ && !previewOnly_; }
    [[nodiscard]] bool screenMode() const { return screenMode_; }
    [[nodiscard]] bool previewOnly() const { return previewOnly_; }
    void setPreviewOnly(bool previewOnly);

    [[nodiscard]] std::uint64_t framesCaptured() const { return framesCaptured_; }
    [[nodiscard]] std::uint64_t externalFrames() const { return externalFrames_; }

    /// Called on a later turn, after `running`, `previewOnly` or a running share has changed.
    [[nodiscard]] Subscription onRunningChanged(std::function<void()> listener) {
        return runningChanged_.add(std::move(listener));
    }

    std::optional<QString> cameraID;          ///< None means the first camera.
    std::atomic<bool> externalCamera = false; ///< The phone's pictures replace those of the running source.
    std::atomic<bool> synthHold = false;      ///< The test pattern stands still.
    double synthStartDelay = 0;               ///< Seconds.

private:
    enum class Origin { own, screen, external };

    [[nodiscard]] std::optional<ZVVideoError> openCamera(const Started& done);
    /// Hands a picture of the running source to the outputs, and a copy of it to the bus.
    void accept(Origin origin, const PixelView& pixels, int rotation, double timeStamp);
    /// Counts a picture of the running source; false for any other source's, which goes nowhere.
    [[nodiscard]] bool admit(Origin origin, const PixelView& pixels);
    void publish(ZVVFramePtr frame);
    [[nodiscard]] std::vector<std::shared_ptr<VideoOutput>> liveOutputs();
    void stopForSwitch();
    void stopSources();
    void setRunning(bool running);
    void postChange();

    CameraSystem& cameras_;
    Clock& clock_;
    const ZVVBusPtr bus_ = std::make_shared<ZVVFrameBus>("local");
    ZVVPool pool_;
    std::mutex outputsMutex_;
    std::vector<std::weak_ptr<VideoOutput>> outputs_;
    std::atomic<bool> running_ = false;
    std::atomic<bool> previewOnly_ = false;
    std::atomic<bool> screenMode_ = false;
    std::atomic<std::uint64_t> framesCaptured_ = 0;
    std::atomic<std::uint64_t> externalFrames_ = 0;
    Listeners<> runningChanged_;
    Mailbox mailbox_;

    Lifetime source_; ///< Renewed whenever the sources stop.
    std::unique_ptr<CameraCapture> camera_;
    std::jthread patternThread_;
    Timer delayedStart_;
};

} // namespace zv
