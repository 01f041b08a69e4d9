#pragma once

#include "services/camera/link/cam_call.h"
#include "services/camera/pairing/cam_client.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// A phone's side of the camera link: sends the phone's picture to the computer, and captures only while that has
/// made it the active camera and the phone's application is in front. Main thread only; it must outlive its calls.
class CamLinkCamera {
public:
    using StartCamera = std::function<void(ZVVLocalVideo&)>;

    /// Without `startCamera`, the local video starts its own camera.
    CamLinkCamera(std::shared_ptr<CamClient> client, std::shared_ptr<ZVVLocalVideo> local, CamLinkConfig config,
                  StartCamera startCamera, LogLine log);

    /// Both throw the client's errors.
    Task<> pair(CamCode code);
    /// To one of `hosts`, or without a list to any known one. Does nothing while connected.
    Task<> reconnect(std::optional<std::vector<CamPeer>> hosts = {});
    /// Replaces the link by one over this session.
    void attach(const std::shared_ptr<CamSession>& session);
    /// Says goodbye.
    void disconnect();

    void enterBackground();
    /// Reconnects if need be; never fails.
    Task<> enterForeground();
    /// Asks to be the active camera. Throws `CamError`.
    Task<> requestActive();

    /// None until the computer has said.
    [[nodiscard]] std::optional<CamRole> currentRole() const { return role_; }
    [[nodiscard]] bool isConnected() const { return call_ && !call_->session()->isClosed(); }
    [[nodiscard]] ZVVideoLink* link() { return call_ ? &call_->video() : nullptr; }
    [[nodiscard]] std::int64_t droppedNonHost() const { return call_ ? call_->droppedNonHost() : 0; }

    /// Each role that arrives, and none when the computer or the network has ended the link.
    std::function<void(std::optional<CamRole>)> onRole;

private:
    Task<> read(std::shared_ptr<CamSession> session);
    void takeRole(CamRole role);
    void applyRole();
    /// Gives the session, still open, if there was one.
    std::shared_ptr<CamSession> detach();

    const std::shared_ptr<CamClient> client_;
    const std::shared_ptr<ZVVLocalVideo> local_;
    const CamLinkConfig config_;
    const StartCamera startCamera_;
    const LogLine log_;
    std::unique_ptr<CamCall> call_;
    std::optional<CamRole> role_;
    bool background_ = false;
    TaskScope tasks_;
};

} // namespace zv
