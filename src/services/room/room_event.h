#pragma once

#include "services/room/room_types.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace zv {
namespace RoomEvent {

/// To the host: a guest asks to be admitted.
struct JoinRequest {
    ZVRoomPeer peer;
    bool operator==(const JoinRequest&) const = default;
};

/// To the host: the service confirms an admission.
struct AdmitOK {
    QString participant;
    bool present = true;
    bool operator==(const AdmitOK&) const = default;
};

struct PeerJoined {
    ZVRoomPeer peer;
    bool operator==(const PeerJoined&) const = default;
};

struct PeerLeft {
    QString participant;
    std::optional<ZVRoomRole> role;
    bool held = false; ///< The service keeps the place for a return.
    bool operator==(const PeerLeft&) const = default;
};

/// To a guest: it was turned away.
struct Declined {
    ZVRoomEndReason reason;
    bool operator==(const Declined&) const = default;
};

struct Ended {
    ZVRoomEndReason reason;
    bool operator==(const Ended&) const = default;
};

struct Signal {
    QString from;
    std::optional<ZVRoomRole> role;
    QByteArray data; ///< A JSON text.
    bool operator==(const Signal&) const = default;
};

/// Fresh TURN credentials.
struct Turn {
    std::vector<ZVRoomIceServer> iceServers;
    bool operator==(const Turn&) const = default;
};

/// To the host: the invite link has changed.
struct Link {
    ZVRoomLinkInfo info;
    bool operator==(const Link&) const = default;
};

struct ServerError {
    QString code;
    std::optional<QString> forRequest;
    bool operator==(const ServerError&) const = default;
};

struct Connection {
    ZVRoomConnection state;
    bool operator==(const Connection&) const = default;
};

/// To the host.
struct PeerNeedsUpdate {
    ZVRoomPeerUpdate update;
    bool operator==(const PeerNeedsUpdate&) const = default;
};

/// To a guest who had to wait.
struct Admitted {
    bool operator==(const Admitted&) const = default;
};

/// Reconnecting was given up.
struct Lost {
    bool operator==(const Lost&) const = default;
};

} // namespace RoomEvent

/// What happens in a room.
using ZVRoomEvent = std::variant<RoomEvent::JoinRequest, RoomEvent::AdmitOK, RoomEvent::PeerJoined, RoomEvent::PeerLeft,
                                 RoomEvent::Declined, RoomEvent::Ended, RoomEvent::Signal, RoomEvent::Turn,
                                 RoomEvent::Link, RoomEvent::ServerError, RoomEvent::Connection,
                                 RoomEvent::PeerNeedsUpdate, RoomEvent::Admitted, RoomEvent::Lost>;

using RoomEventHandler = std::function<void(const ZVRoomEvent&)>;

} // namespace zv
