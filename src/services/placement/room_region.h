#pragma once

#include "services/placement/bootstrap.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

/// Placement rules over the node list. Russian networks may cut direct streams to nodes abroad, so a
/// computer there reaches such a hub through its pipe: a twin host inside Russia that forwards to it.
/// Hubs are compared as exact text. Everything here is pure; region_survey.h does the asking.
namespace zv::RoomRegion {

enum class Status { ok, roomDown, ruDown, abroadDown };

[[nodiscard]] QString rawValue(Status status);
[[nodiscard]] std::optional<Status> statusFromRawValue(const QString& text);
/// For the log; none for `ok`.
[[nodiscard]] std::optional<QString> code(Status status);

/// The combined region answers of several hubs.
struct Survey {
    std::set<QString> alive;
    std::optional<int> ru; ///< 1: this computer is on a Russian network; 0: it is not.

    bool operator==(const Survey&) const = default;
};

struct PerformerRoute {
    QString hub;
    Status status = Status::ok;
    QString why;

    bool operator==(const PerformerRoute&) const = default;
};

[[nodiscard]] std::vector<BootstrapNode> byPriority(const BootstrapList& list);

/// The nodes of one side, or all of them when the side is unknown, in priority order.
[[nodiscard]] std::vector<BootstrapNode> roomNodes(std::optional<bool> producerRU, const BootstrapList& list);

/// The hub's URL with "-ru" after the first label of its host; none when it has no such twin.
[[nodiscard]] std::optional<QString> pipeHub(const QString& hub);

/// The node whose hub has the host and port that an invite names, as a URL or as a bare host.
[[nodiscard]] std::optional<BootstrapNode> nodeOfInvite(const QString& inviteHub, const BootstrapList& list);

/// The hubs to try, in order.
[[nodiscard]] QStringList performerHubs(const QString& inviteHub, std::optional<bool> artistRU,
                                        const std::optional<BootstrapList>& list, bool pipeUp);

/// Whether the performer connects directly or through the pipe.
[[nodiscard]] PerformerRoute performerRoute(const QString& inviteHub, const BootstrapList& list, const Survey& survey);

/// What the reason texts call the service's own hub abroad.
[[nodiscard]] QString abroadLabel();

} // namespace zv::RoomRegion
