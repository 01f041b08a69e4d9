#pragma once

#include "services/placement/room_region.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

/// Where the producer's side places a room. The rules are shared with the producer's application, so
/// that both sides reason alike; the performer's application does not call them.
namespace zv::RoomRegion {

struct Pick {
    QString hub;
    std::optional<QString> node; ///< None when the built-in hub abroad stands in.
    Status status = Status::ok;
    QString why;

    bool operator==(const Pick&) const = default;
};

/// Every hub in priority order, then the pipes of those abroad.
[[nodiscard]] QStringList surveyTargets(const BootstrapList& list);

/// `alive` holds hubs (none: all count as alive); `avoid` names nodes whose room has died.
[[nodiscard]] Pick studioRoom(std::optional<bool> producerRU, const BootstrapList& list,
                              const std::optional<std::set<QString>>& alive, bool pipeUp,
                              const std::set<QString>& avoid);

[[nodiscard]] Pick studioRoom(const BootstrapList& list, const Survey& survey, const std::set<QString>& avoid);

/// The hub on which a room made through the account may live.
[[nodiscard]] std::optional<QString> accountRoomHub(const Pick& pick, std::optional<bool> producerRU,
                                                    const BootstrapList& list);

/// Here `room` and `alive` are node names.
[[nodiscard]] Status pairStatus(bool producerRU, bool artistRU, const QString& room, const std::set<QString>& alive,
                                const BootstrapList& list);

} // namespace zv::RoomRegion
