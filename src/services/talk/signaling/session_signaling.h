#pragma once

/// How a talk session reaches its peer: through a hub, through a room, or inside a camera's pairing session.
///
/// Channels and their delegates live on the **main thread** and have no queues or locks; the talk session
/// brings WebRTC's callbacks there before it uses its channel. A channel never calls its delegate from inside
/// one of the operations below, and the delegate may use or destroy the channel from inside any event.

#include "runtime/event_loop.h"
#include "runtime/json.h"
#include "runtime/text.h"
#include "services/talk/signaling/ice_server.h"

#include <optional>

namespace zv {

class ZVHubSignaling;

/// Whether a side is on a Russian network: 1 yes, 0 no, this: not determined.
inline constexpr int kRegionUnknown = -1;

[[nodiscard]] constexpr int regionValue(std::optional<bool> isRU) {
    return isRU ? int{*isRU} : kRegionUnknown;
}

/// Hears what happens on a channel. Channels hold it weakly, so either may go first.
class ZVSessionSignalingDelegate {
public:
    virtual ~ZVSessionSignalingDelegate() = default;

    /// The channel has entered its room, for the first time or after a loss.
    virtual void signalingConnected(bool peerPresent, const TalkIceServers& iceServers) = 0;
    virtual void signalingPeerPresent(bool present) = 0;
    /// Fresh TURN credentials.
    virtual void signalingIceServers(const TalkIceServers& iceServers) = 0;
    /// A JSON object, exactly as the peer passed it to `sendData`.
    virtual void signalingData(const Json& message) = 0;
    /// Unless the loss is final, the channel reconnects by itself and reports `signalingConnected` again.
    virtual void signalingLost(bool final) = 0;
    /// Each is 1, 0 or `kRegionUnknown`.
    virtual void signalingRegion(int /*self*/, int /*peer*/) {}

private:
    friend class SignalingAttachment;
    Lifetime delegateLifetime_;
};

/// What a channel keeps of `attach`: its delegate, weakly, and its log. Empty before that.
class SignalingAttachment {
public:
    SignalingAttachment() = default;
    SignalingAttachment(ZVSessionSignalingDelegate& delegate, LogLine log)
        : delegate_(&delegate), alive_(delegate.delegateLifetime_.token()), log_(std::move(log)) {}

    /// Null when none was attached, or it is gone.
    [[nodiscard]] ZVSessionSignalingDelegate* delegate() const { return alive_.expired() ? nullptr : delegate_; }

    /// Calls one event of the delegate, if there is one.
    template <class Event, class... Arguments>
    void tell(Event event, Arguments&&... arguments) const {
        if (auto* receiver = delegate()) (receiver->*event)(std::forward<Arguments>(arguments)...);
    }

    /// Silent once the delegate is gone, so the log may point into it.
    void log(const QString& line) const {
        if (log_ && delegate()) log_(line);
    }
    [[nodiscard]] LogLine logger() const {
        return [attachment = *this](const QString& line) { attachment.log(line); };
    }

private:
    ZVSessionSignalingDelegate* delegate_ = nullptr;
    Lifetime::Token alive_;
    LogLine log_;
};

/// One channel serves one talk session, which shares it (`std::shared_ptr`) with whoever made it.
class ZVSessionSignaling {
public:
    virtual ~ZVSessionSignaling() = default;

    /// Once, before anything else.
    virtual void attach(ZVSessionSignalingDelegate& delegate, LogLine log) = 0;
    /// Starts to connect. False when the channel cannot start at all.
    virtual bool open() = 0;
    /// Delivers a JSON object to the peer's `signalingData`.
    virtual void sendData(const Json& message) = 0;
    /// The answer arrives as `signalingIceServers`.
    virtual void requestIceServers() = 0;
    /// Tells the peer that this side leaves; it goes out even if `close` follows at once.
    virtual void bye() = 0;
    /// No reconnect follows until `reset`.
    virtual void close() = 0;
    /// Arms a closed channel for another cycle.
    virtual void reset() = 0;
    /// Releases network resources, after the session has stopped.
    virtual void invalidate() = 0;

    /// The hub client that this channel is or wraps, for the hub's room API. It lives as long as the channel.
    [[nodiscard]] virtual ZVHubSignaling* primaryHub() { return nullptr; }
};

/// Wraps signalling so that the service can neither read nor forge it.
class ZVSignalSealer {
public:
    virtual ~ZVSignalSealer() = default;

    /// None when the message cannot be sealed; it must then not be sent.
    [[nodiscard]] virtual std::optional<Json> seal(const Json& message) = 0;
    /// None for anything but a fresh, intact envelope from the other side of this room.
    [[nodiscard]] virtual std::optional<Json> open(const Json& envelope) = 0;
};

/// The one message that travels unsealed.
[[nodiscard]] inline Json signalFarewell() {
    return {{"kind", "bye"}};
}

/// The compact text of a message; none unless it is an object whose values JSON carries unchanged.
[[nodiscard]] std::optional<QByteArray> encodeSignal(const Json& message);

} // namespace zv
