#include "runtime/text.h"
#include "services/video/frames/i420_view.h"
#include "services/video/sources/camera_system.h"

#include <modules/video_capture/video_capture_factory.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

namespace zv {
namespace {

/// As many as WebRTC looks at.
constexpr int kDeviceNodes = 64;

std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo> deviceInfo() {
    return std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo>(webrtc::VideoCaptureFactory::CreateDeviceInfo());
}

class V4l2Capture final : public CameraCapture, private rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    V4l2Capture(const CaptureDevice& device, const webrtc::VideoCaptureCapability& format, CameraSystem::Events events)
        : events_(std::move(events)), starter_([this, device, format] { events_.started(start(device, format)); }) {}

    ~V4l2Capture() override {
        starter_.join();
        if (!module_) return;
        module_->StopCapture();
        module_->DeRegisterCaptureDataCallback();
    }

private:
    std::optional<ZVVideoError> start(const CaptureDevice& device, const webrtc::VideoCaptureCapability& format) {
        module_ = webrtc::VideoCaptureFactory::Create(device.uniqueID.toStdString().c_str());
        if (module_) module_->RegisterCaptureDataCallback(this);
        if (module_ && module_->StartCapture(format) == 0) return std::nullopt;
        return ZVVideoError{QString("камера «%1» не запустилась (занята или отключена)").arg(device.name)};
    }

    void OnFrame(const webrtc::VideoFrame& frame) override {
        if (const auto pixels = frame.video_frame_buffer()->ToI420()) {
            events_.picture(i420View(*pixels), frame.rotation(), static_cast<double>(frame.timestamp_us()) / 1e6);
        }
    }

    const CameraSystem::Events events_;
    rtc::scoped_refptr<webrtc::VideoCaptureModule> module_;
    std::thread starter_; ///< A camera can take a second to wake.
};

class V4l2Cameras final : public CameraSystem {
public:
    bool accessGranted() override {
        bool refused = false;
        for (int node = 0; node < kDeviceNodes; ++node) {
            if (::access(("/dev/video" + std::to_string(node)).c_str(), R_OK | W_OK) == 0) return true;
            refused = refused || errno == EACCES || errno == EPERM;
        }
        return !refused;
    }

    std::vector<CaptureDevice> devices() override {
        std::vector<CaptureDevice> found;
        const auto info = deviceInfo();
        const std::uint32_t count = info ? info->NumberOfDevices() : 0;
        for (std::uint32_t index = 0; index < count; ++index) {
            std::array<char, webrtc::kVideoCaptureDeviceNameLength> name{};
            std::array<char, webrtc::kVideoCaptureUniqueNameLength> id{};
            if (info->GetDeviceName(index, name.data(), name.size(), id.data(), id.size()) != 0) continue;
            found.push_back({fromUtf8(id.data()), fromUtf8(name.data())});
        }
        return found;
    }

    std::vector<CaptureFormat> formats(const CaptureDevice& device) override {
        std::vector<CaptureFormat> found;
        const auto info = deviceInfo();
        const std::string id = device.uniqueID.toStdString();
        const int count = info ? info->NumberOfCapabilities(id.c_str()) : 0;
        for (int index = 0; index < count; ++index) {
            webrtc::VideoCaptureCapability format;
            if (info->GetCapability(id.c_str(), index, format) != 0) continue;
            found.push_back(
                {format.width, format.height, static_cast<double>(format.maxFPS), static_cast<int>(format.videoType)});
        }
        return found;
    }

    std::unique_ptr<CameraCapture> start(const CaptureDevice& device, const CaptureFormat& format, int fps,
                                         Events events) override {
        webrtc::VideoCaptureCapability wanted;
        wanted.width = format.width;
        wanted.height = format.height;
        wanted.maxFPS = fps;
        wanted.videoType = static_cast<webrtc::VideoType>(format.encoding);
        return std::make_unique<V4l2Capture>(device, wanted, std::move(events));
    }
};

} // namespace

CameraSystem& systemCameras() {
    static V4l2Cameras cameras;
    return cameras;
}

} // namespace zv
