#pragma once

#include "services/talk/rooms/move_room_net.h"
#include "services/talk/rooms/room_signaling.h"
#include "session/invite/guest_join.h"
#include "session/link/link_backend.h"

namespace zv {

/// Turns an admission into a session: runs the talk signalling over the guest's room, with a reserve room to move to,
/// and ends the session when the room is over. Main thread only.
class ArtistRoomsLive {
public:
    using Signaling = std::shared_ptr<ZVSessionSignaling>;

    struct Actions {
        std::function<Signaling(const std::shared_ptr<ZVRoomSignalSource>&)> makeSignaling = [](const auto& core) {
            return std::make_shared<ZVRoomSignaling>(core);
        };
        /// Makes the network for reserve rooms; without it the talk cannot move.
        std::function<std::shared_ptr<ZVRoomMoveRoomNet>(const QString& name, const std::optional<QByteArray>& key)>
            move;
        /// Leaves any running session, and starts one over the signalling. Null when it did not.
        std::function<std::shared_ptr<LinkBackend>(const Signaling&)> start;
        /// The room is over: leaves the session.
        std::function<void()> stop;
    };

    /// `join` outlives it, and `core` is the room that `join` enters.
    ArtistRoomsLive(GuestJoin& join, std::shared_ptr<ZVRoomSignalSource> core, Actions actions);

    [[nodiscard]] const std::shared_ptr<LinkBackend>& link() const { return link_; }
    /// Both are those of the latest admission.
    [[nodiscard]] const std::shared_ptr<ZVRoomMoveSignaling>& moveSig() const { return moveSig_; }
    [[nodiscard]] const std::shared_ptr<ZVRoomMoveRoomNet>& moveNet() const { return moveNet_; }
    [[nodiscard]] int talksStarted() const { return talksStarted_; }
    [[nodiscard]] int talksClosed() const { return talksClosed_; }

private:
    void admitted();
    [[nodiscard]] Signaling makeMovable(const Signaling& primary, const QString& roomHost);
    void forgetLink();
    void closed();
    [[nodiscard]] bool holdsOnRoomEnd() const;
    void reserveGone(const Signaling& channel);

    GuestJoin& join_;
    const std::shared_ptr<ZVRoomSignalSource> core_;
    const Actions actions_;
    std::shared_ptr<LinkBackend> link_;
    std::shared_ptr<ZVRoomMoveSignaling> moveSig_;
    std::shared_ptr<ZVRoomMoveRoomNet> moveNet_;
    int talksStarted_ = 0;
    int talksClosed_ = 0;
    Lifetime lifetime_;
};

} // namespace zv
