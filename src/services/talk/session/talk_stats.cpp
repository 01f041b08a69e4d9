#include "services/talk/session/talk_stats.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zv {
namespace {

constexpr double kWeakRoundTripMs = 250;
constexpr double kWeakLossPercent = 5;

const Json& pairInUse(const StatsReport& report) {
    if (const Json& selected = report.selectedPair(); !selected.is_null()) return selected;
    return report.find("candidate-pair", [](const Json& pair) {
        return jsonBool(pair, "nominated").value_or(false) && jsonText(pair, "state") == "succeeded";
    });
}

void readRoute(const StatsReport& report, const Json& pair, ZVTalkStats& stats) {
    const Json& local = report.referredTo(pair, "localCandidateId");
    const Json& remote = report.referredTo(pair, "remoteCandidateId");
    const bool relayed = jsonText(local, "candidateType") == "relay" || jsonText(remote, "candidateType") == "relay";
    stats.route = relayed ? ZVTalkRoute::relay : ZVTalkRoute::direct;
    if (!relayed) return;
    const QString protocol = jsonText(local, "relayProtocol").value_or("");
    stats.relayProtocol = protocol.isEmpty() ? "?" : protocol;
}

void readVoiceSent(const StatsReport& report, ZVTalkStats& stats) {
    const Json& sent = report.stream("outbound-rtp", "audio");
    const Json& source = report.referredTo(sent, "mediaSourceId");
    stats.voicePacketsSent = static_cast<std::uint64_t>(std::max(0.0, jsonNumber(sent, "packetsSent").value_or(0)));
    stats.voiceEnergySent = jsonNumber(source, "totalAudioEnergy").value_or(0);
    stats.voiceSecondsSent = jsonNumber(source, "totalSamplesDuration").value_or(0);
}

} // namespace

ZVTalkLink TalkStatsDigest::digest(const StatsReport& report, ZVTalkStats& stats) {
    const Json& audio = report.stream("inbound-rtp", "audio");
    const auto loss = intervalLoss(audio);
    stats.audioCodec = jsonText(report.referredTo(audio, "codecId"), "mimeType").value_or("");
    stats.route = ZVTalkRoute::unknown;
    stats.relayProtocol.clear();
    stats.rttMs = -1;
    readVoiceSent(report, stats);

    const Json& pair = pairInUse(report);
    if (pair.is_null()) return stats.peerPresent ? ZVTalkLink::weak : ZVTalkLink::none;
    readRoute(report, pair, stats);
    if (const auto roundTrip = jsonNumber(pair, "currentRoundTripTime")) stats.rttMs = *roundTrip * 1000;
    stats.lossPct = loss.value_or(stats.lossPct);
    const bool weak = stats.rttMs >= kWeakRoundTripMs || stats.lossPct >= kWeakLossPercent;
    return weak ? ZVTalkLink::weak : ZVTalkLink::connected;
}

std::optional<double> TalkStatsDigest::intervalLoss(const Json& audio) {
    const auto growth = [&audio](const char* key, double& last) {
        const double total = jsonNumber(audio, key).value_or(0);
        return total - std::exchange(last, total);
    };
    const double received = growth("packetsReceived", lastReceived_);
    const double lost = growth("packetsLost", lastLost_);
    // The lost count goes down when packets that were given up on arrive after all.
    if (lost < 0 || received < 0 || received + lost == 0) return std::nullopt;
    return lost * 100 / (received + lost);
}

QString talkStateLine(const ZVTalkStats& stats) {
    constexpr std::array links = {"нет связи", "слабая", "на связи"};
    constexpr std::array routes = {"маршрут ?", "напрямую", "через сервер"};
    return QString("состояние: %1, %2%3")
        .arg(links[static_cast<int>(stats.link)], routes[static_cast<int>(stats.route)],
             stats.route == ZVTalkRoute::relay ? ' ' + stats.relayProtocol : QString());
}

} // namespace zv
