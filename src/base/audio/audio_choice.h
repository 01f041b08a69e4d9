#pragma once

#include "base/audio/audio_device.h"
#include "runtime/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace zv {

/// The performer's saved choice of devices and channels: what is wanted, not what is present.
/// Channels count from 1. Names are kept to speak of a device while it is absent.
struct ZVAudioChoice {
    struct GainRange {
        double lowest;
        double highest;
    };

    static constexpr int inputVersion = 2;
    static constexpr std::array standardBufferSizes{32, 64, 128, 256, 512, 1024};
    static constexpr BufferRange engineBuffer{16, 4096};
    static constexpr GainRange talkGainRange{-20, 20};
    static constexpr GainRange inGainRange{-20, 20};

    std::optional<QString> deviceUID; ///< the main device; none follows the system's default
    std::optional<QString> deviceName;
    int input = 1;
    bool inputStereo = false; ///< record `input` and the next channel as a pair
    int outputPair = 1;
    std::optional<int> bufferFrames;
    std::optional<QString> inputUID; ///< a separate input device
    std::optional<QString> inputName;
    std::optional<QString> talkUID; ///< a separate talkback microphone
    std::optional<QString> talkName;
    int talkCh = 1;
    double talkGainDB = 0;
    double inGainDB = 0;
    QStringList outChain;
    QStringList inChain;
    bool listenSpeakers = false;
    std::optional<bool> inMonitorChoice;

    /// Unless chosen, monitoring is on with headphones and off with loudspeakers.
    [[nodiscard]] bool inMonitorOn() const { return inMonitorChoice.value_or(!listenSpeakers); }
    [[nodiscard]] bool inputFollowsOutput() const { return !inputUID || inputUID == deviceUID; }

    [[nodiscard]] static double afterTalkGain(double levelDB, double gainDB);

    /// The powers of two that all these devices and the engine accept, else the standard sizes.
    [[nodiscard]] static std::vector<int> bufferSizes(const AudioDevices& devices);

    /// The stored form. A value of the wrong kind fails the whole reading.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static std::optional<ZVAudioChoice> fromJson(const Json& stored);

    bool operator==(const ZVAudioChoice&) const = default;
};

namespace ZVAudioSetup {

/// The choice for the older setting, which held one device's uid or name.
[[nodiscard]] ZVAudioChoice migrate(const QString& legacy, const AudioDevices& list);

} // namespace ZVAudioSetup
} // namespace zv
