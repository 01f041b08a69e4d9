#pragma once

/// The decisions of `PerformerAudio` that depend on values alone.

#include "session/audio/performer_audio.h"

namespace zv::DeviceRules {

[[nodiscard]] std::optional<QString> uidOf(const std::optional<ZVAudioDevice>& device);

/// Gives way to the devices that the command line names, if they are present.
void applyArguments(ZVAudioChoice& choice, const std::optional<QString>& deviceArg,
                    const std::optional<QString>& inDeviceArg, const AudioDevices& list);
/// Notes the presentable names of the chosen devices, to speak of them once they are gone.
void learnNames(ZVAudioChoice& choice, const AudioDevices& list);
/// Puts a proposed choice in order: its names, an input that is not really separate, and its gains.
void tidy(ZVAudioChoice& choice, const AudioDevices& list);

/// The settings that a change touches; one that was only reset along with its device is not among them.
[[nodiscard]] std::set<PerformerAudio::Field> fields(const ZVAudioChoice& before, const ZVAudioChoice& after);

/// Whether the engine reports the devices of this resolution.
[[nodiscard]] bool runsOn(const ZVAudioNow& report, const ZVAudioResolved& resolved);
/// Whether an engine whose devices are all still there should move. It goes to a chosen device, or to one that
/// was chosen before, but not from one chance stand-in to another.
[[nodiscard]] bool shouldMove(const ZVAudioResolved& active, const ZVAudioResolved& resolved,
                              const ZVAudioChoice& choice);

} // namespace zv::DeviceRules
