#pragma once

/// The guest of a contacts call: it joins the call's room through the application's guest join, as a room link
/// would, and tells the contacts service how that went. Main thread.

#include "services/contacts/call_rooms.h"
#include "session/invite/guest_join.h"

#include <functional>

namespace zv {

class ArtistCallGuest : public ZVCallRoomGuest {
public:
    /// `join` outlives it. `onGivenUp` runs when a join that had reached the room's wait ends without an admission,
    /// so that the call it belongs to is over too.
    ArtistCallGuest(GuestJoin& join, std::function<void()> onGivenUp);

    /// Returns once the room has taken the guest and waits to admit it, or the session already runs. Throws
    /// `ZVContactsError` when the guest join is busy with another room, when it fails, or when it is given up
    /// before the room took it.
    Task<> joinCall(ZVRoomInvite invite, QString name) override;

private:
    enum class Outcome { pending, inRoom, failed };
    [[nodiscard]] Outcome outcome() const;
    void watchWait();

    GuestJoin& join_;
    const std::function<void()> onGivenUp_;
    Observation waitWatch_;
};

} // namespace zv
