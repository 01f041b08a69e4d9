#pragma once

#include "session/link/link_backend.h"

namespace zv {

/// The picture of the settings window's camera tab: through the link's camera during a session, since a camera
/// opens only once, and from a source of its own otherwise. Main thread only.
class SettingsCameraPreview {
public:
    explicit SettingsCameraPreview(CameraSystem& cameras = systemCameras()) : own_(cameras) {}

    bool synthetic = false; ///< A test picture in place of the camera.
    LogLine log = [](const QString&) {};

    /// `link` is null outside a session. `done` is called only for a start that no later request has overtaken.
    void set(bool on, LinkBackend* link, const std::optional<QString>& id, std::function<void(bool)> done);
    /// With a link, that decides on mirroring.
    [[nodiscard]] ViewFactory view(LinkBackend* link, bool mirrored) const;
    [[nodiscard]] bool ownRunning() const { return own_.running(); }

private:
    void startOwn(const std::optional<QString>& id, std::function<void(bool)> done);

    ZVVLocalVideo own_;
    Lifetime request_; ///< Renewed by each `set`.
};

} // namespace zv
