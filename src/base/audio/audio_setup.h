#pragma once

#include "base/audio/audio_choice.h"
#include "base/audio/audio_device.h"
#include "base/audio/audio_resolved.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// Resolves a saved choice against the devices present. It never fails: for an absent device it falls
/// back along the chain, then to the system's defaults, then to the first that fits, and names what is missing.
namespace zv::ZVAudioSetup {

/// A main device, an input device that may be separate, and a talkback microphone.
[[nodiscard]] ZVAudioResolved resolveSplit(const ZVAudioChoice& choice, const AudioDevices& devices,
                                           const std::optional<QString>& defaultOut,
                                           const std::optional<QString>& defaultIn);

/// One device for both directions. `defaults` are uids in order of preference.
[[nodiscard]] ZVAudioResolved resolve(const ZVAudioChoice& choice, const AudioDevices& devices, ZVAudioNeed need,
                                      const std::vector<std::optional<QString>>& defaults);

/// One entry of the input picker.
struct InputOption {
    int first = 1;
    bool stereo = false;

    bool operator==(const InputOption&) const = default;
};

/// Every channel alone, then every complete pair.
[[nodiscard]] std::vector<InputOption> inputOptions(const ZVAudioDevice& device);

/// The first channel of every complete pair, or the only channel.
[[nodiscard]] std::vector<int> outputPairs(const ZVAudioDevice& device);

/// "3 · Guitar DI", or "3" for a channel without a name.
[[nodiscard]] QString channelLabel(int channel, const QStringList& names);

/// "1–2 · Main L / Main R", or "1–2".
[[nodiscard]] QString pairLabel(int first, const QStringList& names);

} // namespace zv::ZVAudioSetup
