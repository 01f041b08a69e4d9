#pragma once

#include "runtime/task.h"
#include "services/talk/signaling/session_signaling.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

namespace zv {

/// The network side of a room move, over hubs or over the room service. A hub is named by its URL.
/// Main thread only. Nothing here throws, and the network must outlive the tasks that it returns.
class ZVRoomMoveNet {
public:
    using Channel = std::shared_ptr<ZVSessionSignaling>;

    struct Reserve {
        std::optional<QString> room;
        std::optional<QString> key; ///< The performer's way in; none when the room was not created.
    };

    virtual ~ZVRoomMoveNet() = default;

    /// A fresh channel, neither attached nor open, for one of the next two to point at a room.
    [[nodiscard]] virtual Channel makeSignaling() = 0;
    /// Opening the channel afterwards enters the new room as its creator.
    virtual Task<Reserve> createRoom(Channel channel, QString hub) = 0;
    /// Opening the channel afterwards enters the room that the performer's key opens.
    virtual void setServer(const Channel& channel, const QString& hub, const QString& key) = 0;

    /// The hubs, as given, that answer.
    virtual Task<std::set<QString>> survey(QStringList hubs) = 0;
    virtual Task<> deleteRoom(QString hub, QString room) = 0;
};

} // namespace zv
