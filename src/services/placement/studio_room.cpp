#include "services/placement/studio_room.h"

#include <algorithm>

namespace zv::RoomRegion {
namespace {

using Node = std::optional<BootstrapNode>;
using Nodes = std::vector<BootstrapNode>;
using AliveHubs = std::optional<std::set<QString>>;

Node firstAlive(const Nodes& nodes, const AliveHubs& alive, const std::set<QString>& avoid = {}) {
    for (const BootstrapNode& node : nodes) {
        if ((!alive || alive->contains(node.hub)) && !avoid.contains(node.name)) return node;
    }
    return avoid.empty() ? std::nullopt : firstAlive(nodes, alive);
}

Node orFirstOf(const Node& node, const Nodes& nodes) {
    return node || nodes.empty() ? node : nodes.front();
}

Node named(const QString& name, const BootstrapList& list) {
    const auto node = std::ranges::find(list.nodes, name, &BootstrapNode::name);
    return node == list.nodes.end() ? Node() : *node;
}

QString avoidedNote(const Node& chosen, const BootstrapList& list, const std::set<QString>& avoid) {
    QStringList names;
    for (const QString& name : avoid) {
        if (named(name, list) && !(chosen && chosen->name == name)) names << name;
    }
    if (names.isEmpty()) return {};
    return " (" + names.join(", ") + " — вердикт R959 «комната умерла», первым не берётся)";
}

Pick placedOn(const Node& node, Status status, const QString& why) {
    if (!node) return {Bootstrap::fallbackHub(), std::nullopt, status, why};
    return {node->hub, node->name, status, why};
}

Pick roomOnOwnSide(bool producerRU, const BootstrapList& list, const AliveHubs& alive, const std::set<QString>& avoid) {
    const Nodes side = roomNodes(producerRU, list);
    if (const Node node = firstAlive(side, alive, avoid)) {
        const QString why = producerRU ? "в РФ — комната на " + node->name
                                       : "вне РФ — комната на " + node->name + " (не ru; артист из РФ — через трубу)";
        return placedOn(node, Status::ok, why + avoidedNote(node, list, avoid));
    }
    const Node first = orFirstOf(std::nullopt, side);
    if (producerRU) {
        return placedOn(first, Status::ruDown,
                        "в РФ, а узлы РФ не отвечают — комнаты нет (к " + abroadLabel() + " из РФ — ТСПУ)");
    }
    return placedOn(first, Status::abroadDown, "вне РФ, а зарубежный узел не отвечает — комнаты вне РФ нет");
}

} // namespace

QStringList surveyTargets(const BootstrapList& list) {
    QStringList targets;
    for (const BootstrapNode& node : byPriority(list)) targets << node.hub;
    for (const BootstrapNode& node : roomNodes(false, list)) {
        if (const auto pipe = pipeHub(node.hub)) targets << *pipe;
    }
    return targets;
}

Pick studioRoom(std::optional<bool> producerRU, const BootstrapList& list, const AliveHubs& alive, bool pipeUp,
                const std::set<QString>& avoid) {
    const Nodes all = byPriority(list);
    if (!producerRU) {
        const Node node = orFirstOf(firstAlive(all, alive, avoid), all);
        return placedOn(node, Status::ok,
                        "регион сети неизвестен — узел списка по приоритету (как до R948)" +
                            avoidedNote(node, list, avoid));
    }
    if (*producerRU || pipeUp) return roomOnOwnSide(*producerRU, list, alive, avoid);

    const Node node = orFirstOf(firstAlive(all, alive), all);
    return placedOn(node, Status::ok,
                    "вне РФ, но труба " + abroadLabel() + "-ru не отвечает — комната на " +
                        (node ? node->name : "запасном") + " (как до R948: артисту из РФ к " + abroadLabel() +
                        " напрямую нельзя)");
}

Pick studioRoom(const BootstrapList& list, const Survey& survey, const std::set<QString>& avoid) {
    const Nodes abroad = roomNodes(false, list);
    const Node node = orFirstOf(firstAlive(abroad, survey.alive), abroad);
    const auto pipe = node ? pipeHub(node->hub) : std::nullopt;
    const auto producerRU = survey.ru ? std::optional(*survey.ru == 1) : std::nullopt;
    return studioRoom(producerRU, list, survey.alive, pipe && survey.alive.contains(*pipe), avoid);
}

std::optional<QString> accountRoomHub(const Pick& pick, std::optional<bool> producerRU, const BootstrapList& list) {
    if (!producerRU || pick.status == Status::ruDown) return std::nullopt;
    const bool onRuNode =
        std::ranges::any_of(list.nodes, [&](const BootstrapNode& node) { return node.isRU() && node.hub == pick.hub; });
    return !*producerRU && onRuNode ? std::nullopt : std::optional(pick.hub);
}

Status pairStatus(bool producerRU, bool artistRU, const QString& room, const std::set<QString>& alive,
                  const BootstrapList& list) {
    const auto sideAlive = [&](bool ru) {
        return std::ranges::any_of(
            list.nodes, [&](const BootstrapNode& node) { return node.isRU() == ru && alive.contains(node.name); });
    };
    if ((producerRU || artistRU) && !sideAlive(true)) return Status::ruDown;
    if (alive.contains(room)) return Status::ok;

    const Node roomNode = named(room, list);
    const bool roomRU = roomNode && roomNode->isRU();
    if (sideAlive(roomRU)) return Status::roomDown;
    return roomRU ? Status::ruDown : Status::abroadDown;
}

} // namespace zv::RoomRegion
