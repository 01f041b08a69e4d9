#include "services/camera/link/cam_link_camera.h"

namespace zv {
namespace {

Task<> sayByeAndClose(std::shared_ptr<CamSession> session) {
    try {
        co_await session->send({CamMessage::Kind::bye});
    } catch (const CamError&) {
        // The closed connection says as much.
    }
    session->close();
}

} // namespace

CamLinkCamera::CamLinkCamera(std::shared_ptr<CamClient> client, std::shared_ptr<ZVVLocalVideo> local,
                             CamLinkConfig config, StartCamera startCamera, LogLine log)
    : client_(std::move(client)),
      local_(std::move(local)),
      config_(config),
      startCamera_(startCamera ? std::move(startCamera) : [](ZVVLocalVideo& video) { video.startCamera(); }),
      log_(std::move(log)) {}

Task<> CamLinkCamera::pair(CamCode code) {
    attach(co_await client_->pair(std::move(code)));
}

Task<> CamLinkCamera::reconnect(std::optional<std::vector<CamPeer>> hosts) {
    if (!isConnected()) attach(co_await client_->reconnect(std::move(hosts)));
}

void CamLinkCamera::attach(const std::shared_ptr<CamSession>& session) {
    if (const auto replaced = detach()) replaced->close();
    call_ = std::make_unique<CamCall>(session, local_, config_, log_);
    call_->start();
    tasks_.start(read(session));
    log_("link: " + session->peer().name + " (" + session->via() + ")");
}

void CamLinkCamera::disconnect() {
    if (auto session = detach()) tasks_.startNow(sayByeAndClose(std::move(session)));
}

std::shared_ptr<CamSession> CamLinkCamera::detach() {
    auto session = call_ ? call_->session() : nullptr;
    role_.reset();
    local_->stop();
    call_.reset();
    return session;
}

Task<> CamLinkCamera::read(std::shared_ptr<CamSession> session) {
    using Kind = CamMessage::Kind;
    const auto isCurrent = [&] { return call_ && call_->session() == session; };
    try {
        while (!session->isClosed()) {
            const CamMessage message = co_await session->receive();
            if (!isCurrent()) co_return;
            if (message.kind == Kind::app) call_->incoming(message.payload);
            if (message.kind == Kind::role) takeRole(message.role);
            if (message.kind == Kind::forgotten || message.kind == Kind::bye) session->close();
        }
    } catch (const std::exception&) {
        // Whatever ended the session, the owner hears only that it is over.
    }
    if (!isCurrent()) co_return;
    detach()->close();
    if (onRole) onRole(std::nullopt);
}

void CamLinkCamera::takeRole(CamRole role) {
    role_ = role;
    log_(role == CamRole::active ? "role: active" : "role: standby");
    applyRole();
    if (onRole) onRole(role);
}

void CamLinkCamera::applyRole() {
    if (role_ != CamRole::active || background_) {
        local_->stop();
    } else if (!local_->running()) {
        startCamera_(*local_);
    }
}

void CamLinkCamera::enterBackground() {
    background_ = true;
    local_->stop();
}

Task<> CamLinkCamera::enterForeground() {
    background_ = false;
    if (isConnected()) co_return applyRole();
    try {
        co_await reconnect();
    } catch (const std::exception&) {
        // The client's `onState` has told why.
    }
}

Task<> CamLinkCamera::requestActive() {
    if (!call_) throw CamError::network("not connected");
    const auto session = call_->session();
    co_await session->send({CamMessage::Kind::requestActive});
}

} // namespace zv
