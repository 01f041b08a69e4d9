#include "services/video/link/link_stats.h"

#include "runtime/numbers.h"

#include <utility>

namespace zv {
namespace {

/// Capture and display, which no report measures.
constexpr double kUnmeasuredLatencySeconds = 0.012;

template <class Integer>
Integer countOf(const Json& entry, const char* key) {
    return saturate<Integer>(jsonNumber(entry, key).value_or(0));
}

double kbpsBetween(std::uint64_t bytesBefore, std::uint64_t bytesNow, double seconds) {
    return bytesNow < bytesBefore ? 0 : static_cast<double>(bytesNow - bytesBefore) * 8 / seconds / 1000;
}

bool isMeasuredRoute(const Json& pair) {
    return jsonBool(pair, "nominated").value_or(false) && jsonNumber(pair, "currentRoundTripTime");
}

/// After an ICE restart the old route stays in the report, nominated and with stale figures.
const Json& routeInUse(const StatsReport& report) {
    const Json& selected = report.selectedPair();
    return isMeasuredRoute(selected) ? selected : report.find("candidate-pair", isMeasuredRoute);
}

} // namespace

std::optional<double> VideoStatsDigest::Effort::advanceTo(const Effort& totals) {
    const Effort before = std::exchange(*this, totals);
    if (seconds <= before.seconds || frames <= before.frames) return std::nullopt;
    return (seconds - before.seconds) / (frames - before.frames);
}

std::optional<double> VideoStatsDigest::takeStats(const StatsReport& report, double now, ZVVLinkStats& stats) {
    const Json& route = routeInUse(report);
    const Json& inbound = report.stream("inbound-rtp", "video");
    const Json& outbound = report.stream("outbound-rtp", "video");

    const auto bytesSent = countOf<std::uint64_t>(outbound, "bytesSent");
    const auto bytesReceived = countOf<std::uint64_t>(inbound, "bytesReceived");
    if (const auto before = std::exchange(previousTime_, now); before && now > *before) {
        stats.sendKbps = kbpsBetween(stats.bytesSent, bytesSent, now - *before);
        stats.recvKbps = kbpsBetween(stats.bytesReceived, bytesReceived, now - *before);
    }
    stats.bytesSent = bytesSent;
    stats.bytesReceived = bytesReceived;
    stats.framesSent = countOf<std::uint64_t>(outbound, "framesSent");
    stats.sendWidth = countOf<int>(outbound, "frameWidth");
    stats.sendHeight = countOf<int>(outbound, "frameHeight");
    stats.fps = jsonNumber(inbound, "framesPerSecond").value_or(-1);
    if (auto codec = jsonText(report.referredTo(outbound, "codecId"), "mimeType"))
        stats.codec = codec->remove("video/");
    stats.encoder = jsonText(outbound, "encoderImplementation").value_or("");
    stats.sendLimit = jsonText(outbound, "qualityLimitationReason").value_or("");
    const auto sent = [&outbound](const char* key) { return jsonNumber(outbound, key).value_or(0); };
    if (const auto encode = encoder_.advanceTo({sent("totalEncodeTime"), sent("framesEncoded")}))
        stats.encodeMs = *encode * 1000;

    const auto roundTrip = jsonNumber(route, "currentRoundTripTime");
    const auto estimate = jsonNumber(route, "availableOutgoingBitrate");
    if (roundTrip) stats.rttMs = *roundTrip * 1000;
    stats.bweKbps = estimate ? *estimate / 1000 : -1;

    const auto total = [&inbound](const char* key) { return jsonNumber(inbound, key).value_or(0); };
    const auto jitter = jitterBuffer_.advanceTo({total("jitterBufferDelay"), total("jitterBufferEmittedCount")});
    const auto decode = decoder_.advanceTo({total("totalDecodeTime"), total("framesDecoded")});
    if (jitter) stats.jitterMs = *jitter * 1000;
    if (decode) stats.decodeMs = *decode * 1000;
    if (!roundTrip || !jitter || !decode) return std::nullopt;
    const double latency = *roundTrip / 2 + *jitter + *decode + kUnmeasuredLatencySeconds;
    stats.lvMs = latency * 1000;
    return latency;
}

} // namespace zv
