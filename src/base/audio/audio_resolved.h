#pragma once

#include "base/audio/audio_device.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zv {

/// Two channel numbers counted from 1, where 0 is no channel: {3, 0} is mono, {3, 4} a pair.
using ChannelPair = std::array<int, 2>;

/// A saved choice held against the devices present: what the engine should run with.
struct ZVAudioResolved {
    /// The outcome for one device.
    struct State {
        enum class Kind { ok, fallback, none };

        Kind kind = Kind::ok;
        QString missing; ///< for `fallback`, the display name of the absent device

        [[nodiscard]] static State ok() { return {}; }
        [[nodiscard]] static State fallback(const QString& missing) { return {Kind::fallback, missing}; }
        [[nodiscard]] static State none() { return {Kind::none, {}}; }
        [[nodiscard]] bool isOk() const { return kind == Kind::ok; }

        bool operator==(const State&) const = default;
    };

    /// The command-line options of an engine. One left absent leaves its argument out.
    struct EngineKeys {
        QString device;
        std::optional<QString> inputKey;
        std::optional<QString> outputKey;
        QString bufferKey;
        std::optional<QString> inDeviceKey;
        std::optional<QString> talkDeviceKey;
        std::optional<QString> talkChKey;
    };

    std::optional<ZVAudioDevice> device;
    ChannelPair inCh{};
    ChannelPair outCh{};
    std::optional<int> bufferFrames;
    State state;
    bool channelsAdjusted = false;         ///< the chosen channels did not fit and were replaced
    std::optional<ZVAudioDevice> inDevice; ///< only when it is not `device`
    State inState;
    std::optional<QString> talkUID;
    std::optional<ZVAudioDevice> talkDevice;
    int talkCh = 1;
    State talkState;

    [[nodiscard]] bool missing() const { return !state.isOk(); }
    [[nodiscard]] bool inMissing() const { return !inState.isOk(); }

    /// The device that records, separate or not.
    [[nodiscard]] std::optional<ZVAudioDevice> inputDevice() const;

    [[nodiscard]] QStringList engineArgs(const EngineKeys& keys) const;

    bool operator==(const ZVAudioResolved&) const = default;
};

} // namespace zv
