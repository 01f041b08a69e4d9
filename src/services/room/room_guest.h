#pragma once

#include "services/room/room_core.h"
#include "services/room/room_invite.h"

namespace zv {

/// One who enters someone else's room by an invite. Admission comes later, as an event.
class ZVRoomGuest : public ZVRoomCore {
public:
    ZVRoomGuest(std::shared_ptr<ZVRoomTransport> transport, std::shared_ptr<ZVSecureStore> store, Clock& clock,
                LogLine log);

    /// Ends once the service's first message has been handled. A join that fails is not retried.
    Task<> join(ZVRoomInvite invite, QString name);
    /// The same from the text of a link, which must name one of the service's room hosts.
    Task<> joinLink(QString link, QString name);

    /// Returns to the room of the stored credentials, as after a restart. Throws `unavailable` when there
    /// is none; while the service cannot be reached it succeeds, and leaves the core reconnecting.
    Task<> resume();

    /// Tells the invite's room that this guest is updating its application, without joining. Never fails.
    Task<> notifyUpdating(ZVRoomInvite invite, QString name);

    /// Leaves for good, whether or not the service can be told.
    void bye();

    /// A name as it is sealed.
    [[nodiscard]] static QString clean(const QString& name);

private:
    void useHost(const QString& host);
};

} // namespace zv
