#pragma once

#include "services/account/account_session.h"
#include "services/room/room_core.h"

namespace zv {

/// The owner of a room, who creates it with the signed-in account and decides who gets in.
/// No command is queued: without a socket each throws `notConnected`, and changes nothing.
class ZVRoomHost : public ZVRoomCore {
public:
    /// `session` must outlive the host.
    ZVRoomHost(ZVAccountSession& session, std::shared_ptr<ZVRoomTransport> transport,
               std::shared_ptr<ZVSecureStore> store, QString host, Clock& clock, LogLine log);

    /// `linkRole` is the role of those who come by the link. Once the room exists, a socket that
    /// cannot be opened yet is no failure: the core is left reconnecting.
    Task<ZVRoomCreated> create(std::optional<std::int64_t> capacity, std::optional<ZVRoomRole> linkRole);
    /// Returns to the stored room on this service host. Throws `unavailable` when there is none.
    Task<> resume();

    /// Whether guests who prove that they hold the room secret get in without asking.
    [[nodiscard]] bool admitsSealedGuests() const { return admitSealed_; }
    void setAdmitsSealedGuests(bool admits) { admitSealed_ = admits; }

    /// The guest stays in `pending` until the service confirms.
    void admit(const QString& participant);
    void decline(QString participant);
    /// Ends the room for everybody.
    void end();
    Task<ZVRoomLinkInfo> newLink();

    /// Moves to another service host, leaving any live session first.
    void retarget(const QString& host);

private:
    Task<ZVRoomCreateReply> requestRoom(std::optional<std::int64_t> capacity, std::optional<ZVRoomRole> linkRole);
    void requireHostRole() const;
    void hostAction(const Json& command);

    ZVAccountSession& session_;
};

} // namespace zv
