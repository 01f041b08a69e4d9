#pragma once

#include "runtime/event_loop.h"
#include "services/account/account_config.h"
#include "services/placement/region_survey.h"
#include "services/room/room_guest.h"
#include "services/talk/rooms/late_signaling.h"
#include "services/talk/rooms/move_net.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace zv {

/// Room moves over the room service. A reserve is an ordinary room: the studio hosts it, and admits at once
/// the performer, who seals a name with the session's secret. Its channels are `ZVRoomLateSignaling`s.
class ZVRoomMoveRoomNet : public ZVRoomMoveNet {
public:
    /// The ping interval, in seconds, with which a dead room is noticed soon enough to move.
    static constexpr double keepAlive = 4;

    struct Studio {
        ZVAccountSession* session; ///< Outlives the network.
    };
    struct Artist {
        QString name;
    };
    using Role = std::variant<Studio, Artist>;

    struct Options {
        Role role;
        std::shared_ptr<ZVRoomTransport> transport;
        std::shared_ptr<ZVSecureStore> store;
        Clock* clock = &systemClock();
        ZVRoomCore::SecretSource secret;
        /// The nodes on which the performer may be sent to a reserve.
        std::function<QStringList()> trusted = ZVAccountConfig::roomHosts;
        RoomRegion::Ask ask;
        std::optional<double> keepAlive;
        LogLine log;
    };

    explicit ZVRoomMoveRoomNet(Options options) : options_(std::move(options)) {}

    [[nodiscard]] Channel makeSignaling() override;
    Task<Reserve> createRoom(Channel channel, QString hub) override;
    void setServer(const Channel& channel, const QString& hub, const QString& key) override;
    Task<std::set<QString>> survey(QStringList hubs) override;
    Task<> deleteRoom(QString hub, QString room) override;

    /// Leaves every room that this network made or joined, and joins none afterwards.
    void leaveAll();
    /// The room behind a channel; null when there is none.
    [[nodiscard]] std::shared_ptr<ZVRoomCore> core(const Channel& channel) const;

    /// The host of a hub URL in lower case, with its port if it names one.
    [[nodiscard]] static std::optional<QString> node(const QString& hub);

    /// A reserve that was to be joined has refused, declined, ended or been lost.
    std::function<void(const Channel&)> onRoomGone;

private:
    struct Room {
        std::shared_ptr<ZVRoomLateSignaling> channel;
        std::shared_ptr<ZVRoomCore> core;
    };

    void bind(const Room& room) const;
    void joinReserve(const std::shared_ptr<ZVRoomLateSignaling>& channel, ZVRoomInvite invite, const QString& name);
    Task<> join(std::shared_ptr<ZVRoomLateSignaling> channel, std::shared_ptr<ZVRoomGuest> guest, ZVRoomInvite invite,
                QString name);
    void reportGone(const Channel& channel) const;
    void log(const QString& text) const;

    Options options_;
    std::vector<Room> cores_;
    bool hasLeft_ = false;
    Lifetime lifetime_;
    TaskScope joins_;
};

} // namespace zv
