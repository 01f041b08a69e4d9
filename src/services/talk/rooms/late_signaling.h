#pragma once

#include "runtime/event_loop.h"
#include "services/talk/rooms/end_aware.h"
#include "services/talk/signaling/session_signaling.h"

#include <memory>
#include <optional>

namespace zv {

/// A channel that exists before the room that it will carry. Until `bind` it remembers `attach` and `open`,
/// and drops everything else; afterwards it passes everything on. Main thread only.
class ZVRoomLateSignaling : public ZVSessionSignaling, public ZVSessionEndAware {
public:
    void bind(std::shared_ptr<ZVSessionSignaling> inner);
    /// The room cannot be had. The delegate hears `signalingLost` if the channel is open, and at each later `open`.
    void fail(bool final);

    void attach(ZVSessionSignalingDelegate& delegate, LogLine log) override;
    bool open() override;
    void sendData(const Json& message) override;
    void requestIceServers() override;
    void bye() override;
    void close() override;
    void reset() override;
    void invalidate() override;

    [[nodiscard]] bool endedByHost() const override { return wasEndedByHost(inner_.get()); }

private:
    void openInner();
    void reportFailure();

    std::shared_ptr<ZVSessionSignaling> inner_;
    SignalingAttachment attachment_;
    bool wantOpen_ = false;
    bool innerOpen_ = false;
    std::optional<bool> failed_; ///< Whether the failure is final.
    Lifetime lifetime_;
};

} // namespace zv
