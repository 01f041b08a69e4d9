#pragma once

#include "services/talk/webrtc/stats_report.h"
#include "services/video/frames/frame_bus.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

struct ZVVLinkStats {
    std::uint64_t framesSent = 0;
    std::uint64_t framesReceived = 0;
    std::uint64_t framesShown = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    double sendKbps = 0;
    double recvKbps = 0;
    double rttMs = 0;
    double lvMs = 0; ///< The received video's latency.
    double jitterMs = 0;
    double decodeMs = 0;
    double encodeMs = 0; ///< The encoder's mean time a frame since the last report.
    double fps = 0;      ///< Received; -1 when the report does not say.
    double bweKbps = 0;  ///< The bandwidth estimate; likewise.
    int sendWidth = 0;
    int sendHeight = 0;
    int recvWidth = 0;
    int recvHeight = 0;
    int yieldLevel = 0; ///< The artist's, on both sides.
    bool remoteCamera = false;
    ZVVState remoteState = ZVVState::off;
    QString codec;
    QString encoder;   ///< Which implementation codes the camera.
    QString sendLimit; ///< What holds the sent picture back: "cpu", "bandwidth", "other" or "none".
};

/// Turns the totals of successive reports into rates.
class VideoStatsDigest {
public:
    /// Gives the video's latency in seconds, when this report measured it.
    std::optional<double> takeStats(const StatsReport& report, double now, ZVVLinkStats& stats);

private:
    /// Seconds that a stage has spent on a number of frames.
    struct Effort {
        double seconds = 0;
        double frames = 0;

        /// Seconds per frame since the previous totals, which these replace.
        std::optional<double> advanceTo(const Effort& totals);
    };

    std::optional<double> previousTime_;
    Effort jitterBuffer_;
    Effort decoder_;
    Effort encoder_;
};

} // namespace zv
