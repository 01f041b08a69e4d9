#include "services/placement/room_region.h"

#include "runtime/net/url_parts.h"
#include "runtime/raw_values.h"

#include <algorithm>
#include <utility>

namespace zv::RoomRegion {
namespace {

constexpr int kHttpsPort = 443;

/// Invites carry a bare host where the list has a URL, so only host and port can be compared.
std::optional<std::pair<QString, int>> hostAndPort(const QString& hub) {
    const auto parts = UrlParts::parse(hub.contains("://") ? hub : "https://" + hub);
    if (!parts || !parts->host || parts->scheme.value_or("").toLower() != "https") return std::nullopt;
    const QString port = parts->port.value_or("");
    return std::pair(parts->host->toLower(), port.isEmpty() ? kHttpsPort : port.toInt());
}

std::optional<QString> pipeOfInvite(const QString& inviteHub, const BootstrapList& list) {
    const auto node = nodeOfInvite(inviteHub, list);
    return node && !node->isRU() ? pipeHub(node->hub) : std::nullopt;
}

} // namespace

QString rawValue(Status status) {
    switch (status) {
    case Status::ok: break;
    case Status::roomDown: return "rg_room_down";
    case Status::ruDown: return "rg_ru_down";
    case Status::abroadDown: return "rg_eu_down";
    }
    return "";
}

std::optional<Status> statusFromRawValue(const QString& text) {
    return caseNamed(text, {Status::ok, Status::roomDown, Status::ruDown, Status::abroadDown});
}

std::optional<QString> code(Status status) {
    return status == Status::ok ? std::nullopt : std::optional(rawValue(status));
}

std::vector<BootstrapNode> byPriority(const BootstrapList& list) {
    std::vector<BootstrapNode> nodes = list.nodes;
    std::ranges::stable_sort(nodes, &BootstrapNode::precedes);
    return nodes;
}

std::vector<BootstrapNode> roomNodes(std::optional<bool> producerRU, const BootstrapList& list) {
    std::vector<BootstrapNode> nodes = byPriority(list);
    if (producerRU) std::erase_if(nodes, [&](const BootstrapNode& node) { return node.isRU() != *producerRU; });
    return nodes;
}

std::optional<QString> pipeHub(const QString& hub) {
    auto parts = UrlParts::parse(hub);
    if (!parts || !parts->host) return std::nullopt;
    const qsizetype dot = parts->host->indexOf('.');
    if (dot <= 0 || firstHostLabel(*parts->host).endsWith("-ru")) return std::nullopt;
    parts->host->insert(dot, "-ru");
    return parts->text();
}

std::optional<BootstrapNode> nodeOfInvite(const QString& inviteHub, const BootstrapList& list) {
    const auto wanted = hostAndPort(inviteHub);
    if (!wanted) return std::nullopt;
    for (const BootstrapNode& node : list.nodes) {
        if (hostAndPort(node.hub) == wanted) return node;
    }
    return std::nullopt;
}

QStringList performerHubs(const QString& inviteHub, std::optional<bool> artistRU,
                          const std::optional<BootstrapList>& list, bool pipeUp) {
    const auto pipe = artistRU == true && list && pipeUp ? pipeOfInvite(inviteHub, *list) : std::nullopt;
    return pipe ? QStringList{*pipe, inviteHub} : QStringList{inviteHub};
}

PerformerRoute performerRoute(const QString& inviteHub, const BootstrapList& list, const Survey& survey) {
    if (survey.ru == 0) return {inviteHub, Status::ok, "вне РФ — напрямую"};
    if (survey.ru != 1) return {inviteHub, Status::ok, "регион сети неизвестен — напрямую (как до R948)"};

    if (const auto pipe = pipeOfInvite(inviteHub, list); pipe && survey.alive.contains(*pipe)) {
        return {*pipe, Status::ok, "в РФ, комната зарубежная — через трубу"};
    }
    const bool ruNodeAlive = std::ranges::any_of(
        list.nodes, [&](const BootstrapNode& node) { return node.isRU() && survey.alive.contains(node.hub); });
    if (ruNodeAlive || survey.alive.empty()) {
        return {inviteHub, Status::ok, "в РФ, труба не отвечает — напрямую (ТСПУ может резать поток)"};
    }
    return {inviteHub, Status::ruDown,
            "в РФ, а узлы РФ не отвечают — пути к комнате нет (к " + abroadLabel() + " — ТСПУ)"};
}

QString abroadLabel() {
    return firstHostLabel(UrlParts::hostOf(Bootstrap::fallbackHub()).value_or(QString()));
}

} // namespace zv::RoomRegion
