#include "services/placement/room_move.h"

#include "services/placement/room_region.h"

#include <algorithm>

namespace zv {

RoomMove::Decision RoomMove::decide(double now, std::optional<Loss> loss, bool hasReserve, std::optional<Probe> probe) {
    if (!loss || !hasReserve) return Decision::wait;
    if (loss->final) return Decision::move;
    if (now - loss->since < quietWait) return Decision::wait;
    // When neither hub answers, it is our own network that is down, and moving would not help.
    return probe && !probe->oldAlive && probe->reserveAlive ? Decision::move : Decision::survey;
}

std::optional<BootstrapNode> RoomMove::reserve(std::optional<bool> producerRU, const std::optional<QString>& room,
                                               const std::optional<BootstrapList>& list,
                                               const std::set<QString>& exclude,
                                               const std::optional<std::set<QString>>& alive) {
    if (!producerRU || !list) return std::nullopt;
    const auto roomNode = std::ranges::find_if(
        list->nodes, [&](const BootstrapNode& node) { return node.name == room || node.hub == room; });

    for (const BootstrapNode& node : RoomRegion::roomNodes(producerRU, *list)) {
        if (roomNode != list->nodes.end() && node.name == roomNode->name) continue;
        if (exclude.contains(node.hub) || exclude.contains(node.name)) continue;
        if (!alive || alive->contains(node.hub)) return node;
    }
    return std::nullopt;
}

bool RoomsLiveMode::enabled(const QStringList& arguments) {
    return !arguments.contains(offKey);
}

} // namespace zv
