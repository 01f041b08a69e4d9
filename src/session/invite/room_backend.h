#pragma once

#include "services/room/room_guest.h"

#include <memory>

namespace zv {

/// A room as the guest join sees it. Main thread only.
class ArtistRoomBackend {
public:
    virtual ~ArtistRoomBackend() = default;

    /// Ends once the service has accepted the guest, and throws otherwise. Events may arrive before it ends.
    virtual Task<> join(ZVRoomInvite invite, QString name) = 0;
    /// Leaves the room, if there is one. Never fails.
    virtual void bye() = 0;
    /// Ends once the room has had the last `bye`, or stopped being waited for. Never fails.
    virtual Task<> parted() { co_return; }
    /// Replaces the handler; an empty one stops the events.
    virtual void setOnEvent(RoomEventHandler handler) = 0;
    /// Tells the room that this guest is updating its application. Never fails.
    virtual Task<> notifyUpdating(ZVRoomInvite /*invite*/, QString /*name*/) { co_return; }
};

/// The room service's guest, which after admission also carries the talk signalling.
class ZVRoomGuestBackend final : public ArtistRoomBackend {
public:
    /// Without a store, the keyring holds the guest's credentials.
    ZVRoomGuestBackend(std::shared_ptr<ZVRoomTransport> transport, std::shared_ptr<ZVSecureStore> store, Clock& clock,
                       LogLine log);

    Task<> join(ZVRoomInvite invite, QString name) override { return guest->join(std::move(invite), std::move(name)); }
    void bye() override { guest->bye(); }
    Task<> parted() override { return guest->parted(); }
    void setOnEvent(RoomEventHandler handler) override { guest->setOnEvent(std::move(handler)); }
    Task<> notifyUpdating(ZVRoomInvite invite, QString name) override {
        return guest->notifyUpdating(std::move(invite), std::move(name));
    }

    const std::shared_ptr<ZVRoomGuest> guest;
};

} // namespace zv
