#include "services/placement/bootstrap_choice.h"

#include "runtime/net/url_parts.h"

namespace zv::BootstrapChoice {
namespace {

Text pick(const Text& first, const Text& second) {
    if (first && !first->isEmpty()) return first;
    if (second && !second->isEmpty()) return second;
    return std::nullopt;
}

std::optional<BootstrapNode> preferredOf(const List& list) {
    return list ? list->preferred() : std::nullopt;
}

} // namespace

QString performerHub(const Text& explicitHub, const Text& invite, const List& list, const QString& fallback) {
    const auto link = invite ? UrlParts::parse(*invite) : std::nullopt;
    const Text server = link ? link->queryValue("server") : std::nullopt;
    return hub(pick(explicitHub, server), std::nullopt, list, fallback);
}

QString hub(const Text& explicitHub, const Text& defaults, const List& list, const QString& fallback) {
    if (explicitHub) return *explicitHub;
    if (defaults) return *defaults;
    const auto node = preferredOf(list);
    return node ? node->hub : fallback;
}

QString relay(const Text& explicitRelay, const Text& defaults, const List& list, const QString& fallback) {
    return relay(explicitRelay, defaults, list, std::nullopt, fallback);
}

QString relay(const Text& explicitRelay, const Text& defaults, const List& list, const Text& last,
              const QString& fallback) {
    if (const Text given = pick(explicitRelay, defaults)) return *given;
    if (!list) return fallback;
    for (const BootstrapNode& node : list->nodes) {
        if (node.name == last) return node.relay;
    }
    const auto node = list->preferred();
    return node ? node->relay : fallback;
}

} // namespace zv::BootstrapChoice
