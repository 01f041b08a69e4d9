#include "session/audio/device_rules.h"

#include "base/audio/device_name.h"

#include <algorithm>
#include <cmath>

namespace zv::DeviceRules {
namespace {

using Text = std::optional<QString>;

std::optional<ZVAudioChoice> choiceNamedBy(const Text& argument, const AudioDevices& list) {
    const auto isNamed = [&](const ZVAudioDevice& device) { return device.uid == argument || device.name == argument; };
    if (std::ranges::none_of(list, isNamed)) return std::nullopt;
    return ZVAudioSetup::migrate(*argument, list);
}

void learnName(const Text& uid, Text& name, const AudioDevices& list) {
    const auto device = findDevice(list, uid);
    if (const auto usable = device ? ZVDeviceName::usable(device->name) : std::nullopt) name = usable;
}

void takeName(const Text& uid, Text& name, const AudioDevices& list) {
    if (const auto device = findDevice(list, uid)) name = device->name;
}

double limited(double db, ZVAudioChoice::GainRange range) {
    return std::isfinite(db) ? std::clamp(db, range.lowest, range.highest) : 0;
}

bool isInChain(const std::optional<ZVAudioDevice>& device, const QStringList& chain) {
    return device && chain.contains(device->uid);
}

} // namespace

Text uidOf(const std::optional<ZVAudioDevice>& device) {
    return device ? Text(device->uid) : std::nullopt;
}

void applyArguments(ZVAudioChoice& choice, const Text& deviceArg, const Text& inDeviceArg, const AudioDevices& list) {
    if (const auto named = choiceNamedBy(deviceArg, list); named && named->deviceUID != choice.deviceUID) {
        choice = {.deviceUID = named->deviceUID,
                  .deviceName = named->deviceName,
                  .bufferFrames = choice.bufferFrames,
                  .outChain = choice.outChain,
                  .inChain = choice.inChain};
    }
    if (const auto named = choiceNamedBy(inDeviceArg, list); named && named->deviceUID != choice.inputUID) {
        choice.inputUID = named->deviceUID;
        choice.inputName = named->deviceName;
        choice.input = 1;
    }
}

void learnNames(ZVAudioChoice& choice, const AudioDevices& list) {
    learnName(choice.deviceUID, choice.deviceName, list);
    learnName(choice.inputUID, choice.inputName, list);
    learnName(choice.talkUID, choice.talkName, list);
}

void tidy(ZVAudioChoice& choice, const AudioDevices& list) {
    if (choice.inputFollowsOutput()) {
        choice.inputUID.reset();
        choice.inputName.reset();
    }
    if (!choice.talkUID) choice.talkName.reset();
    takeName(choice.deviceUID, choice.deviceName, list);
    takeName(choice.inputUID, choice.inputName, list);
    takeName(choice.talkUID, choice.talkName, list);
    choice.talkGainDB = limited(choice.talkGainDB, ZVAudioChoice::talkGainRange);
    choice.inGainDB = limited(choice.inGainDB, ZVAudioChoice::inGainRange);
}

std::set<PerformerAudio::Field> fields(const ZVAudioChoice& before, const ZVAudioChoice& after) {
    using enum PerformerAudio::Field;
    std::set<PerformerAudio::Field> touched;
    const bool sameDevice = before.deviceUID == after.deviceUID;
    if (!sameDevice) {
        touched.insert(device);
    } else if (before.outputPair != after.outputPair) {
        touched.insert(output);
    }
    if (before.inputUID != after.inputUID) {
        touched.insert(inputDevice);
    } else if (sameDevice && (before.input != after.input || before.inputStereo != after.inputStereo)) {
        touched.insert(input);
    }
    if (before.bufferFrames != after.bufferFrames) touched.insert(buffer);
    if (before.talkUID != after.talkUID) {
        touched.insert(talkDevice);
    } else if (before.talkCh != after.talkCh) {
        touched.insert(talkInput);
    }
    return touched;
}

bool runsOn(const ZVAudioNow& report, const ZVAudioResolved& resolved) {
    return report.outUID == uidOf(resolved.device) &&
           report.inUID == uidOf(resolved.inDevice ? resolved.inDevice : resolved.device);
}

bool shouldMove(const ZVAudioResolved& active, const ZVAudioResolved& resolved, const ZVAudioChoice& choice) {
    const bool otherOutput = uidOf(resolved.device) != uidOf(active.device);
    const bool otherInput = uidOf(resolved.inDevice) != uidOf(active.inDevice);
    const bool outputMoves = resolved.missing() ? otherOutput && isInChain(resolved.device, choice.outChain)
                                                : otherOutput || active.missing();
    const bool inputMoves = resolved.inMissing() ? otherInput && isInChain(resolved.inDevice, choice.inChain)
                                                 : otherInput || active.inMissing();
    return outputMoves || inputMoves;
}

} // namespace zv::DeviceRules
