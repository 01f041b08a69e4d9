#pragma once

/// The computer's cameras, behind an interface so that a test can supply its own.

#include "services/video/frames/pixel_buffer.h"
#include "services/video/frames/video_error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

struct CaptureFormat {
    int width = 0;
    int height = 0;
    double maxFps = 0; ///< 0 when the camera does not say.
    int encoding = 0;  ///< Means something only to the system that listed it.
};

struct CaptureDevice {
    QString uniqueID;
    QString name;
};

/// A capture that is starting or running. No picture arrives once it is destroyed.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;
};

class CameraSystem {
public:
    /// Both are called on any thread.
    struct Events {
        /// Exactly once, even when the capture is destroyed first.
        std::function<void(std::optional<ZVVideoError>)> started;
        std::function<void(const PixelView&, int rotation, double timeStamp)> picture;
    };

    virtual ~CameraSystem() = default;

    /// False when there are cameras and the user may open none of them.
    [[nodiscard]] virtual bool accessGranted() = 0;
    [[nodiscard]] virtual std::vector<CaptureDevice> devices() = 0;
    [[nodiscard]] virtual std::vector<CaptureFormat> formats(const CaptureDevice& device) = 0;
    [[nodiscard]] virtual std::unique_ptr<CameraCapture> start(const CaptureDevice& device, const CaptureFormat& format,
                                                               int fps, Events events) = 0;
};

/// Video4Linux. It has no state.
[[nodiscard]] CameraSystem& systemCameras();

} // namespace zv
