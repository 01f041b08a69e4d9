#pragma once

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "services/room/signal_source.h"
#include "services/talk/rooms/end_aware.h"
#include "services/talk/signaling/session_signaling.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// Talk signalling through a room, with one counterpart: an artist for the host, the host for anyone else.
/// It only watches the room and sends through it; joining and leaving are the owner's. Main thread only.
///
/// The room's events reach the delegate on a later turn of the event loop, so the room's owner hears them first.
class ZVRoomSignaling : public ZVSessionSignaling, public ZVSessionEndAware {
public:
    explicit ZVRoomSignaling(std::shared_ptr<ZVRoomSignalSource> core, Clock& clock = systemClock());
    ~ZVRoomSignaling() override;

    void attach(ZVSessionSignalingDelegate& delegate, LogLine log) override;
    bool open() override;
    void sendData(const Json& message) override;
    void requestIceServers() override;
    void bye() override;
    void close() override;
    void reset() override {}
    void invalidate() override {}

    [[nodiscard]] bool endedByHost() const override { return endedByHost_; }

    /// Whether the reason ends the session, as opposed to only this room.
    [[nodiscard]] static bool endsSession(const ZVRoomEndReason& reason);

    /// Seconds to wait for fresh TURN credentials after a return to the room.
    double turnTimeout = 3;

private:
    enum class State {
        closed,
        waiting,      ///< For the room to be online and admit us.
        awaitingTurn, ///< Back after a loss, during which the credentials may have run out.
        up,
        dead, ///< The room is gone for good.
    };

    void on(const ZVRoomEvent& event);
    void onConnection(ZVRoomConnection connection);
    void evaluateIfDue();
    void evaluate();
    void awaitFreshTurn();
    void goUp(const std::vector<ZVRoomIceServer>& iceServers);
    void joined(const ZVRoomPeer& peer);
    void left(const QString& participant);
    void received(const RoomEvent::Signal& signal);
    void turn(const std::vector<ZVRoomIceServer>& iceServers);
    void goDown();
    void die(bool endedByHost);
    void startOver(State state);

    [[nodiscard]] bool isRoomUsable() const;
    [[nodiscard]] bool isCounterpart(const ZVRoomPeer& peer) const;
    [[nodiscard]] std::optional<bool> peerRU() const;

    void deliver(std::function<void(ZVSessionSignalingDelegate&)> call);
    void deliverRegion(std::optional<bool> peerRU);
    void deliverPeerPresent(bool present);
    void deliverData(const QByteArray& data);

    const std::shared_ptr<ZVRoomSignalSource> core_;
    Clock& clock_;
    SignalingAttachment attachment_;
    std::optional<int> subscription_;

    State state_ = State::closed;
    bool everUp_ = false;
    bool pendingOnline_ = false; ///< The socket is back, and its welcome not yet looked at.
    bool endedByHost_ = false;
    std::optional<QString> peer_;
    std::vector<QByteArray> waitingSignals_;
    Timer turnWait_;

    /// Rises whenever the talk session must discard what it knew. Until the session has heard of that, what
    /// it sends was written for an earlier peer or connection, and is dropped.
    std::uint64_t epoch_ = 0;
    std::uint64_t deliveredEpoch_ = 0;
    Lifetime opening_; ///< Renewed by `open` and `close`, which voids the events still under way.
};

} // namespace zv
