#pragma once

#include "runtime/clock.h"
#include "services/placement/region_survey.h"
#include "services/talk/rooms/move_net.h"

namespace zv {

/// Room moves for a session that signals through hubs; its channels are `ZVHubSignaling`s.
class ZVRoomMoveHubNet : public ZVRoomMoveNet {
public:
    static constexpr double deleteTimeout = 2;

    /// `token` is for the hubs' room API. The performer has none, and so creates and deletes nothing.
    ZVRoomMoveHubNet(QString token, RoomRegion::Ask ask, Clock& clock = systemClock());

    [[nodiscard]] Channel makeSignaling() override;
    Task<Reserve> createRoom(Channel channel, QString hub) override;
    void setServer(const Channel& channel, const QString& hub, const QString& key) override;
    Task<std::set<QString>> survey(QStringList hubs) override;
    Task<> deleteRoom(QString hub, QString room) override;

private:
    QString token_;
    RoomRegion::Ask ask_;
    Clock& clock_;
};

} // namespace zv
