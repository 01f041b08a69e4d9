#pragma once

#include "base/status/link_vocabulary.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

/// One snapshot of what the statistics panel shows. Whatever the session does not know is absent.
struct ZVConnStats {
    /// One direction of the video.
    struct Video {
        std::optional<QString> codec;
        std::optional<int> width;
        std::optional<int> height;
        std::optional<double> fps;
        std::optional<double> kbps;
        std::optional<double> dropPct;

        bool operator==(const Video&) const = default;
    };

    ZVLinkTone tone = ZVLinkTone::quiet;
    QString status;

    std::optional<QString> node;
    std::optional<QString> proto;
    std::optional<QString> path;
    std::optional<bool> encrypted;
    std::optional<double> rttMs;
    std::optional<double> jitterMs;
    std::optional<double> lossPct;
    std::optional<double> downKbps;
    std::optional<double> upKbps;

    std::optional<double> bufferMs; ///< fill of the playback buffer
    std::optional<double> targetMs;
    std::optional<int> sampleRate;
    std::optional<int> bits;
    std::optional<int> bufferFrames; ///< of the audio device
    std::optional<double> outMs;
    std::optional<double> inMs;
    std::optional<QString> mode;
    std::optional<QString> playbackCodec;
    std::optional<int> playbackKbps;
    std::optional<QString> voice;

    std::optional<std::int64_t> resend;      ///< blocks sent again on request
    std::optional<std::int64_t> substituted; ///< packets concealed
    std::optional<std::int64_t> gaps;

    std::optional<Video> videoSend;
    std::optional<Video> videoRecv;

    std::optional<QString> app;
    std::optional<QString> driver;
    std::optional<QString> au;

    std::optional<std::int64_t> savedTake;
    std::optional<std::int64_t> savedTakeGapMs;

    /// The `playbackCodec` of an uncompressed stream.
    static constexpr const char* kUncompressed = "PCM";

    bool operator==(const ZVConnStats&) const = default;
};

namespace ZVConnStatsTransport {

/// The display name of one of the engine's transport codes.
[[nodiscard]] inline std::optional<QString> name(int code) {
    switch (code) {
    case 1: return "TCP";
    case 2: return "TCP+TLS";
    case 3: return "QUIC";
    case 4: return "Zuvura · UDP";
    case 5: return "Zuvura · TCP";
    default: return std::nullopt;
    }
}

} // namespace ZVConnStatsTransport

namespace ZVConnStatsAccess {

/// The panel is for signed-in accounts that are marked as developers'.
[[nodiscard]] inline bool allowed(bool signedIn, std::optional<bool> dev) {
    return signedIn && dev == true;
}

} // namespace ZVConnStatsAccess
} // namespace zv
