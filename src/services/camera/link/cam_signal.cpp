#include "services/camera/link/cam_signal.h"

#include "services/camera/link/cam_host_only.h"

namespace zv {
namespace {

constexpr char kSignalPayload = 0x01;

} // namespace

void CamSender::send(const QByteArray& payload) const {
    const auto session = session_.lock();
    if (session && !session->isClosed()) session->post(CamMessage::app(payload));
}

bool CamSignal::open() {
    deliver([](ZVSessionSignalingDelegate& delegate) { delegate.signalingConnected(true, {}); });
    return true;
}

void CamSignal::sendData(const Json& message) {
    const auto allowed = CamHostOnly::filter(message, loopback_);
    if (!allowed) {
        ++droppedOut_;
        return;
    }
    const auto text = encodeSignal(*allowed);
    if (text && !closed_) send_(kSignalPayload + *text);
}

void CamSignal::incoming(const QByteArray& payload) {
    const auto message = payload.startsWith(kSignalPayload) ? parseJsonObject(payload.mid(1)) : std::nullopt;
    if (!message) return;
    if (const auto allowed = CamHostOnly::filter(*message, loopback_)) {
        deliver([allowed](ZVSessionSignalingDelegate& delegate) { delegate.signalingData(*allowed); });
    } else {
        ++droppedIn_;
    }
}

void CamSignal::peerGone() {
    deliver([](ZVSessionSignalingDelegate& delegate) { delegate.signalingPeerPresent(false); });
}

void CamSignal::deliver(std::function<void(ZVSessionSignalingDelegate&)> event) {
    if (closed_) return;
    post([attachment = attachment_, event = std::move(event)] {
        if (ZVSessionSignalingDelegate* delegate = attachment.delegate()) event(*delegate);
    });
}

} // namespace zv
