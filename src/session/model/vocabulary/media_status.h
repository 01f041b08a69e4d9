#pragma once

/// The state of the talk link, the video and the engine, as backends report it.

#include <QString>
#include <cstdint>
#include <optional>

namespace zv {

enum class TalkLink { none, weak, good };

struct TalkRoute {
    enum class Kind { relay, unknown, direct };

    Kind kind = Kind::unknown;
    QString relayName;

    [[nodiscard]] static TalkRoute relay(QString name) { return {Kind::relay, std::move(name)}; }
    [[nodiscard]] static TalkRoute direct() { return {Kind::direct}; }

    bool operator==(const TalkRoute&) const = default;
};

struct TalkStatus {
    TalkLink link = TalkLink::none;
    TalkRoute route;
    std::optional<double> rttMs;
    std::optional<bool> hubUp; ///< connected to the signalling hub
    std::optional<double> lossPct;
    bool hubRefused = false;

    bool operator==(const TalkStatus&) const = default;
};

enum class RemoteVideo { off, live, paused, stalled };

/// The producer's report on its copy of a take.
enum class TakeFillState { rec = 0, check, wait, whole, holes, voided };

[[nodiscard]] constexpr std::optional<TakeFillState> takeFillStateFrom(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > static_cast<int>(TakeFillState::voided)) return std::nullopt;
    return static_cast<TakeFillState>(rawValue);
}

/// The engine's figures in the connection statistics.
struct DIRuzozoStats {
    std::optional<double> marginMs; ///< how far the backing track is buffered ahead of its playback
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> bufferFrames;
    std::optional<std::int64_t> takeLate; ///< take frames that the producer reports as late
    std::optional<QString> node;          ///< the relay
    int transport = 0;                    ///< a code as in `ZVConnStats`; 0 for none
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::optional<std::int64_t> resendBlocks;
    std::optional<std::int64_t> plcPackets; ///< backing-track packets concealed after losses

    bool operator==(const DIRuzozoStats&) const = default;
};

/// The session's format as the producer announces it.
struct SessionFormat {
    std::int64_t sampleRate = 0;
    std::optional<double> bpm;
    std::optional<std::int64_t> bits;

    bool operator==(const SessionFormat&) const = default;
};

} // namespace zv
