#pragma once

/// How the room client reaches the room service. Main thread only; failures are `ZVRoomError`s.

#include "runtime/task.h"
#include "services/room/room_error.h"
#include "services/room/room_types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

/// One participant's open WebSocket. Releasing it ends the connection.
class ZVRoomSocket {
public:
    virtual ~ZVRoomSocket() = default;

    /// Returns at once; the text goes out even if `close` follows.
    virtual void send(const QString& text) = 0;
    virtual Task<QString> receive() = 0;
    virtual void close() = 0;
    /// Ends once a closed socket is gone: the service has hung up, or stopped being waited for. Never fails.
    virtual Task<> gone() { co_return; }
    /// Whether the service answered in time.
    virtual Task<bool> ping(double /*timeoutSeconds*/) { co_return true; }
};

/// What a participant shows at the door: a new guest its link and name, anyone who returns its secret.
struct RoomEntry {
    std::optional<QString> link;
    std::optional<QString> secret;
    std::optional<QString> nameBox;

    bool operator==(const RoomEntry&) const = default;
};

class ZVRoomTransport {
public:
    struct Opened {
        std::shared_ptr<ZVRoomSocket> socket;
        QString first; ///< The first message on it.
    };

    virtual ~ZVRoomTransport() = default;

    /// A refused access token is thrown as a `ZVAccountError`, so that the account session can renew it.
    virtual Task<ZVRoomCreateReply> createRoom(QString host, QString access, std::optional<std::int64_t> capacity,
                                               std::optional<QString> linkRole) = 0;
    virtual Task<Opened> connect(QString host, RoomEntry entry) = 0;
    /// Lets the host know that a guest is updating its application. Never fails.
    virtual Task<> notifyUpdating(QString /*host*/, QString /*link*/, std::optional<QString> /*nameBox*/) { co_return; }
};

} // namespace zv
