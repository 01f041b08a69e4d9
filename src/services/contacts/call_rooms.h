#pragma once

/// How a call opens its room: the side that hosts makes a fresh room, the other joins it as guest.
/// The contacts service sees only these two interfaces, handed to it per call. Main thread only.

#include "runtime/task.h"
#include "services/room/room_guest.h"
#include "services/room/room_host.h"
#include "services/room/room_invite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

class ZVCallRoomHost {
public:
    struct Created {
        QString room;
        ZVRoomInvite join; ///< With the room secret, and never a call key.
    };

    virtual ~ZVCallRoomHost() = default;

    virtual Task<Created> createCallRoom() = 0;
    /// Never fails: a room that has already gone is no error here.
    virtual Task<> closeCallRoom() = 0;
    /// The admit key of the callee, whose sealed name this room then admits; none withdraws it.
    virtual void expectCallee(std::optional<QByteArray> key) { (void)key; }
};

class ZVCallRoomGuest {
public:
    virtual ~ZVCallRoomGuest() = default;

    /// Throws what the join throws.
    virtual Task<> joinCall(ZVRoomInvite invite, QString name) = 0;
};

/// Joins the call's room through `guest`; gives what the join threw, or nothing once joined. A cancellation
/// still throws, since nobody is left to hear of it.
[[nodiscard]] Task<std::exception_ptr> joinOrFailure(ZVCallRoomGuest& guest, ZVRoomInvite invite, QString name);

/// A call room hosted by a room host of the room client.
class ZVRoomCallHost : public ZVCallRoomHost {
public:
    using Secret = std::function<std::optional<QByteArray>()>;

    /// `host` must outlive this object; `secret` gives the room secret put into every join invite.
    ZVRoomCallHost(ZVRoomHost& host, QStringList allowedHosts, Secret secret);

    /// Throws what creating throws, or `ZVRoomError::protocolError` when the room cannot be joined by link,
    /// in which case the new room is ended.
    Task<Created> createCallRoom() override;
    Task<> closeCallRoom() override;
    void expectCallee(std::optional<QByteArray> key) override;

private:
    void endQuietly();

    ZVRoomHost& host_;
    QStringList allowedHosts_;
    Secret secret_;
};

/// A room guest of the room client as the guest of calls.
class ZVRoomCallGuest : public ZVCallRoomGuest {
public:
    explicit ZVRoomCallGuest(ZVRoomGuest& guest) : guest_(guest) {}

    Task<> joinCall(ZVRoomInvite invite, QString name) override;

private:
    ZVRoomGuest& guest_;
};

} // namespace zv
