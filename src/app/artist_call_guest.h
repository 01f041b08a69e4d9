#pragma once

#include "services/contacts/call_rooms.h"
#include "session/invite/guest_join.h"

namespace zv {

/// Lets the contacts service join the room of an accepted call through the application's guest join, which then
/// leads it like any room link. The contacts service calls it from its tasks on the main thread.
class ArtistCallGuest final : public ZVCallRoomGuest {
public:
    /// `join` has to outlive it.
    explicit ArtistCallGuest(GuestJoin& join) : join_(join) {}

    /// Hands the invite on and returns at once: the join reports its own progress and failures.
    Task<> joinCall(ZVRoomInvite invite, QString name) override;

private:
    GuestJoin& join_;
};

} // namespace zv
