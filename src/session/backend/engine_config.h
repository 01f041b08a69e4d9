#pragma once

#include "base/audio/audio_resolved.h"
#include "runtime/user_defaults.h"

#include <QProcessEnvironment>

namespace zv {

/// Every option of one engine.
struct EngineConfig {
    static constexpr double defaultJitterMs = 300;
    static constexpr std::pair<double, double> jitterRangeMs{20, 2000};
    static constexpr const char* transportKey = "transport";
    static constexpr std::array transportValues{"auto", "tcp", "udp"};
    static constexpr const char* deviceDefaultsKey = "PerformerDevice";
    /// Of the input and of the talkback, either way.
    static constexpr double kLargestGainDB = 20;

    // The session. Without `connect` the engine only monitors.
    QString connect;
    std::optional<QString> relayToken;
    std::optional<QString> relayVia; ///< the node's name
    bool relayPlain = false;
    std::optional<QByteArray> roomSecret;
    bool requireSecret = false; ///< never connect without a whole room key

    // The network.
    QString net = "auto";
    std::optional<QString> transport;
    double jitterMs = defaultJitterMs;

    // The card. Channels count from 1; a second one of 0 means mono.
    std::optional<QString> device;
    std::optional<QString> inputDevice;
    ChannelPair inCh{1, 0};
    ChannelPair outCh{1, 2};
    std::optional<int> bufferFrames;
    std::optional<double> setRate; ///< kept by the backend while it follows the producer's rate
    double inGainDB = 0;
    bool inMonitorOff = false;
    bool simCard = false;
    double simVoice = 0;

    // Talkback.
    std::optional<QString> talkDevice;
    int talkCh = 1;
    double talkGainDB = 0;
    bool talkTest = false;

    // Files.
    std::optional<QString> blackBoxDir;
    std::optional<QString> bbPickDir;
    QStringList bbPrevDirs;
    double bbLimitGB = -1; ///< negative for automatic
    /// The longest segment in minutes; the engine's own unless a test bench wants shorter ones.
    std::optional<double> bbSegmentMinutes;
    std::optional<QString> logPath;

    /// For a direct connection; none without `--connect`.
    [[nodiscard]] static std::optional<EngineConfig>
    from(const QStringList& arguments, const QProcessEnvironment& environment, const UserDefaults& defaults);
    /// For the engine that monitors outside sessions.
    [[nodiscard]] static EngineConfig local(QStringList arguments, const UserDefaults& defaults);
    /// The card that `simCard` opens, as a device among others: its name, channels, rate and buffer.
    [[nodiscard]] static ZVAudioDevice simulatedCard();
    [[nodiscard]] static std::optional<QString> transportSetting(const UserDefaults& defaults);

    /// With channels such as "3" or "3,4" and a buffer size; a text that makes no sense changes nothing.
    [[nodiscard]] EngineConfig with(const std::optional<QString>& inCh, const std::optional<QString>& outCh,
                                    const std::optional<QString>& buf) const;
    /// On the resolved devices.
    [[nodiscard]] EngineConfig with(const ZVAudioResolved& audio) const;
    /// On the resolved devices and with the given settings, except where the command line says otherwise.
    [[nodiscard]] EngineConfig with(const ZVAudioResolved& audio, const QStringList& argv,
                                    std::optional<double> talkGainDB, std::optional<double> inGainDB,
                                    std::optional<bool> inMonitorOn) const;

    /// Whether it would have to connect unsealed although it must not.
    [[nodiscard]] bool lacksRequiredSecret() const;

    bool operator==(const EngineConfig&) const = default;
};

} // namespace zv
