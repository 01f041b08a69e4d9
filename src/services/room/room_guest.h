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
    /// Ends once the service has had the last `bye`: it hung up the connection that carried it, or that
    /// connection stopped being waited for. At once when there was nobody to tell. Never fails.
    [[nodiscard]] Task<> parted() const;

    /// A name as it is sealed.
    [[nodiscard]] static QString clean(const QString& name);

private:
    void useHost(const QString& host);

    std::shared_ptr<ZVRoomSocket> parting_; ///< The connection that carried the last `bye`.
};

} // namespace zv
