#include "base/audio/audio_setup.h"

#include "base/audio/device_chain.h"
#include "base/audio/device_name.h"
#include "runtime/text.h"

#include <algorithm>

namespace zv::ZVAudioSetup {
namespace {

using State = ZVAudioResolved::State;
using OptionalDevice = std::optional<ZVAudioDevice>;

/// The device found for one direction.
struct Pick {
    OptionalDevice device;
    std::optional<QString> missingName;
    bool keepsChannels = false; ///< the chosen channels were meant for this device

    [[nodiscard]] State state() const {
        if (!device) return State::none();
        return missingName ? State::fallback(*missingName) : State::ok();
    }
};

struct Channels {
    ChannelPair pair{};
    bool adjusted = false;
};

QString absentName(const std::optional<QString>& uid, const std::optional<QString>& saved) {
    return ZVDeviceName::human(uid, {}, saved);
}

OptionalDevice firstOf(const AudioDevices& devices) {
    return devices.empty() ? OptionalDevice() : devices.front();
}

Pick pickMain(const ZVAudioChoice& choice, const AudioDevices& candidates,
              const std::vector<std::optional<QString>>& defaults) {
    Pick pick{findDevice(candidates, choice.deviceUID)};
    if (choice.deviceUID && !pick.device) {
        pick.missingName = absentName(choice.deviceUID, choice.deviceName);
        pick.device = ZVDeviceChain::first(choice.outChain, candidates);
    }
    for (const auto& uid : defaults) {
        if (!pick.device) pick.device = findDevice(candidates, uid);
    }
    if (!pick.device) pick.device = firstOf(candidates);
    pick.keepsChannels = pick.state().isOk();
    return pick;
}

OptionalDevice systemInput(const AudioDevices& inputs, const std::optional<QString>& defaultIn,
                           const OptionalDevice& main) {
    if (auto device = findDevice(inputs, defaultIn)) return device;
    return main && main->inputs() > 0 ? main : firstOf(inputs);
}

Pick pickFollowingInput(const ZVAudioChoice& choice, const AudioDevices& inputs, const Pick& main,
                        const OptionalDevice& system) {
    const OptionalDevice chained = ZVDeviceChain::first(choice.inChain, inputs);
    if (!main.state().isOk() && chained) {
        const QString& preferred = choice.inChain.front();
        if (chained->uid == preferred) return {chained};
        return {chained, absentName(preferred, preferred == choice.deviceUID ? choice.deviceName : std::nullopt)};
    }
    if (!main.device) return {};
    if (main.device->inputs() > 0) return {.device = main.device, .keepsChannels = main.keepsChannels};
    return {system};
}

Pick pickSeparateInput(const ZVAudioChoice& choice, const AudioDevices& inputs, const OptionalDevice& system) {
    if (auto chosen = findDevice(inputs, choice.inputUID)) return {.device = chosen, .keepsChannels = true};
    const OptionalDevice chained = ZVDeviceChain::first(choice.inChain, inputs);
    return {chained ? chained : system, absentName(choice.inputUID, choice.inputName)};
}

/// Stored channel numbers can be anything, so nothing is added to one before it is known to fit.
Channels fitChannels(int first, bool stereo, int available, bool keepsChannels) {
    if (available == 0) return {};
    const int lastStart = stereo ? available - 1 : available;
    if (keepsChannels && first >= 1 && first <= lastStart) return {{first, stereo ? first + 1 : 0}};
    return {{1, stereo && available >= 2 ? 2 : 0}, keepsChannels};
}

ZVAudioResolved withChannels(const ZVAudioChoice& choice, const Pick& main, const Pick& input) {
    ZVAudioResolved result{.device = main.device, .bufferFrames = choice.bufferFrames, .state = main.state()};
    if (!main.device) return result;

    const int outputs = main.device->outputs();
    const Channels in =
        fitChannels(choice.input, choice.inputStereo, input.device ? input.device->inputs() : 0, input.keepsChannels);
    const Channels out = fitChannels(choice.outputPair, outputs >= 2, outputs, main.keepsChannels);
    result.inCh = in.pair;
    result.outCh = out.pair;
    result.channelsAdjusted = in.adjusted || out.adjusted;
    return result;
}

/// The talkback is never moved to another device.
void resolveTalk(const ZVAudioChoice& choice, const AudioDevices& inputs, ZVAudioResolved& result) {
    if (!choice.talkUID) return;
    result.talkUID = choice.talkUID;
    result.talkDevice = findDevice(inputs, choice.talkUID);
    result.talkCh = std::max(choice.talkCh, 1);
    if (result.talkDevice) {
        result.talkCh = std::min(result.talkCh, result.talkDevice->inputs());
    } else {
        result.talkState = State::fallback(absentName(choice.talkUID, choice.talkName));
    }
}

/// Empty for a channel that has no name, or only its own number for one.
QString channelName(qint64 channel, const QStringList& names) {
    const QString name = trimSpaces(names.value(channel - 1));
    return name == QString::number(channel) ? QString() : name;
}

std::vector<int> pairStarts(int channels) {
    std::vector<int> starts;
    for (int first = 1; first < channels; first += 2) starts.push_back(first);
    return starts;
}

} // namespace

ZVAudioResolved resolveSplit(const ZVAudioChoice& choice, const AudioDevices& devices,
                             const std::optional<QString>& defaultOut, const std::optional<QString>& defaultIn) {
    const AudioDevices inputs = devicesThatFit(ZVAudioNeed::input, devices);
    const Pick main = pickMain(choice, devicesThatFit(ZVAudioNeed::output, devices), {defaultOut, defaultIn});
    const OptionalDevice system = systemInput(inputs, defaultIn, main.device);
    const Pick input = choice.inputFollowsOutput() ? pickFollowingInput(choice, inputs, main, system)
                                                   : pickSeparateInput(choice, inputs, system);

    ZVAudioResolved result = withChannels(choice, main, input);
    result.inState = input.state();
    if (!main.device) return result;
    if (input.device && input.device->uid != main.device->uid) result.inDevice = input.device;
    resolveTalk(choice, inputs, result);
    return result;
}

ZVAudioResolved resolve(const ZVAudioChoice& choice, const AudioDevices& devices, ZVAudioNeed need,
                        const std::vector<std::optional<QString>>& defaults) {
    const Pick pick = pickMain(choice, devicesThatFit(need, devices), defaults);
    return withChannels(choice, pick, pick);
}

std::vector<InputOption> inputOptions(const ZVAudioDevice& device) {
    std::vector<InputOption> options;
    for (int channel = 1; channel <= device.inputs(); ++channel) options.push_back({channel, false});
    for (const int first : pairStarts(device.inputs())) options.push_back({first, true});
    return options;
}

std::vector<int> outputPairs(const ZVAudioDevice& device) {
    return device.outputs() == 1 ? std::vector{1} : pairStarts(device.outputs());
}

QString channelLabel(int channel, const QStringList& names) {
    const QString name = channelName(channel, names);
    return QString::number(channel) + (name.isEmpty() ? QString() : " · " + name);
}

QString pairLabel(int first, const QStringList& names) {
    const qint64 second = qint64(first) + 1;
    QString numbers = QString("%1–%2").arg(first).arg(second);
    if (channelName(first, names).isEmpty() && channelName(second, names).isEmpty()) return numbers;

    const auto nameOrNumber = [&](qint64 channel) {
        const QString name = channelName(channel, names);
        return name.isEmpty() ? QString::number(channel) : name;
    };
    return numbers + " · " + nameOrNumber(first) + " / " + nameOrNumber(second);
}

} // namespace zv::ZVAudioSetup
