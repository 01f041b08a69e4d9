#pragma once

#include "services/camera/pairing/cam_session.h"
#include "services/talk/signaling/session_signaling.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zv {

/// Puts payloads on a camera session, in order, for as long as that lives and is open.
class CamSender {
public:
    explicit CamSender(std::weak_ptr<CamSession> session) : session_(std::move(session)) {}

    void send(const QByteArray& payload) const;

private:
    std::weak_ptr<CamSession> session_;
};

/// Talk signalling inside a camera's sealed session: a payload is the byte 1 and a JSON object. Both directions
/// pass `CamHostOnly`. Main thread only.
class CamSignal final : public ZVSessionSignaling {
public:
    using Send = std::function<void(const QByteArray& payload)>;

    CamSignal(bool loopback, Send send) : loopback_(loopback), send_(std::move(send)) {}

    /// A payload from the other end.
    void incoming(const QByteArray& payload);
    void peerGone();

    /// Messages that the filter refused.
    [[nodiscard]] std::int64_t droppedOut() const { return droppedOut_; }
    [[nodiscard]] std::int64_t droppedIn() const { return droppedIn_; }

    void attach(ZVSessionSignalingDelegate& delegate, LogLine log) override {
        attachment_ = SignalingAttachment(delegate, std::move(log));
    }
    bool open() override;
    void sendData(const Json& message) override;
    void close() override { closed_ = true; }
    void reset() override { closed_ = false; }

    // There are no ICE servers here, and the camera session has its own goodbye.
    void requestIceServers() override {}
    void bye() override {}
    void invalidate() override {}

private:
    void deliver(std::function<void(ZVSessionSignalingDelegate&)> event);

    const bool loopback_;
    const Send send_;
    SignalingAttachment attachment_;
    bool closed_ = false;
    std::int64_t droppedOut_ = 0;
    std::int64_t droppedIn_ = 0;
};

} // namespace zv
