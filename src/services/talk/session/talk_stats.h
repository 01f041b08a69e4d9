#pragma once

#include "services/talk/webrtc/stats_report.h"

#include <QString>

#include <cstdint>

namespace zv {

enum class ZVTalkLink { none = 0, weak = 1, connected = 2 };
enum class ZVTalkRoute { unknown = 0, direct = 1, relay = 2 };

struct ZVTalkStats {
    ZVTalkLink link = ZVTalkLink::none;
    ZVTalkRoute route = ZVTalkRoute::unknown;
    QString relayProtocol; ///< Empty unless relayed; "?" when only the peer is.
    double rttMs = -1;
    double lossPct = -1; ///< Of the last interval that could be measured.
    QString audioCodec;  ///< The received voice's, such as "audio/opus".

    bool hubConnected = false;
    bool peerPresent = false;
    bool hubRefused = false;

    // Blocks through the audio device.
    std::uint64_t pushed = 0;
    std::uint64_t dropped = 0;
    std::uint64_t pulled = 0;
    std::uint64_t pullIdle = 0;

    // What WebRTC coded and sent of the performer's voice on this connection: its packets, and the energy of its
    // audio level (the sum of the level's squares, each by its duration) over the seconds that the level covers.
    std::uint64_t voicePacketsSent = 0;
    double voiceEnergySent = 0;
    double voiceSecondsSent = 0;

    std::uint64_t iceRestarts = 0;
    std::uint64_t turnRefreshes = 0;
    std::uint64_t hubReconnects = 0;
    std::uint64_t sealRejected = 0;
    std::uint64_t sdpRejected = 0; ///< Those of `sealRejected` that carried an SDP.
};

/// Reads route, round trip and loss out of one connection's successive reports.
class TalkStatsDigest {
public:
    /// Gives the link that the report suggests.
    [[nodiscard]] ZVTalkLink digest(const StatsReport& report, ZVTalkStats& stats);

private:
    [[nodiscard]] std::optional<double> intervalLoss(const Json& audio);

    double lastReceived_ = 0;
    double lastLost_ = 0;
};

/// The log line for the link and the route.
[[nodiscard]] QString talkStateLine(const ZVTalkStats& stats);

} // namespace zv
