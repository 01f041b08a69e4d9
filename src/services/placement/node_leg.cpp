#include "services/placement/node_leg.h"

#include "runtime/numbers.h"
#include "runtime/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {
namespace {

constexpr const char* kNothing = "-";

double clampedLoss(double loss) {
    return std::isnan(loss) ? 1 : std::clamp(loss, 0.0, 1.0);
}

std::optional<NodeLink> parseLink(const QString& text) {
    std::vector<double> numbers;
    for (const QString& piece : text.split('/', Qt::SkipEmptyParts)) {
        if (const auto number = parseReal(piece)) numbers.push_back(*number);
    }
    if (numbers.size() != 3 || !(numbers[0] >= 0)) return std::nullopt;
    return NodeLink{numbers[0], numbers[1], clampedLoss(numbers[2])};
}

QString textOf(const NodeLeg::Peers& peers) {
    QStringList entries;
    for (const auto& [name, link] : peers)
        entries << name + formatText("=%.1f/%.1f/%.3f", link.rttMs, link.jitMs, link.loss);
    return entries.isEmpty() ? kNothing : entries.join(',');
}

} // namespace

std::optional<NodeLeg> NodeLeg::fromJson(const Json& report) {
    NodeLeg leg{
        .node = jsonText(report, "node").value_or(""),
        .ok = jsonNumber(report, "ok") == 1,
        .rttMs = jsonNumber(report, "rtt_ms").value_or(-1),
        .jitMs = jsonNumber(report, "jit_ms").value_or(-1),
        .loss = clampedLoss(jsonNumber(report, "loss").value_or(0)),
        .old = jsonNumber(report, "old") == 1,
        .setupMs = jsonNumber(report, "setup_ms").value_or(-1),
        .peers = parsePeers(jsonText(report, "peers").value_or(kNothing)),
        .why = jsonText(report, "why").value_or(""),
        .net = jsonText(report, "net").value_or(""),
    };
    if (leg.node.isEmpty()) return std::nullopt;
    if (const auto token = jsonText(report, "tok"); token == "ok" || token == "no") leg.tokenOK = token == "ok";
    if (leg.ok && leg.rttMs < 0) {
        leg.ok = false;
        if (leg.why.isEmpty()) leg.why = "эхо не вернулось";
    }
    return leg;
}

Json NodeLeg::json() const {
    const char* token = !tokenOK ? kNothing : *tokenOK ? "ok" : "no";
    return {{"node", node},    {"ok", ok ? 1 : 0}, {"old", old ? 1 : 0}, {"setup_ms", setupMs},    {"rtt_ms", rttMs},
            {"jit_ms", jitMs}, {"loss", loss},     {"tok", token},       {"peers", textOf(peers)}, {"why", why}};
}

NodeLeg::Peers NodeLeg::parsePeers(const QString& text) {
    Peers peers;
    for (QString entry : text.split(',', Qt::SkipEmptyParts)) {
        while (entry.startsWith('=')) entry.remove(0, 1);
        if (const auto link = parseLink(entry.section('=', 1))) peers[entry.section('=', 0, 0)] = *link;
    }
    return peers;
}

} // namespace zv
