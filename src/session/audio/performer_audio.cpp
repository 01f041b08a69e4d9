/// Loading, changing and resolving the choice.

#include "session/audio/performer_audio.h"

#include "base/audio/audio_setup.h"
#include "base/audio/device_chain.h"
#include "session/audio/device_rules.h"

namespace zv {
namespace {

/// Earlier versions stored just one device's uid or name.
constexpr const char* kLegacyDeviceKey = "PerformerDevice";

} // namespace

PerformerAudio::PerformerAudio(std::shared_ptr<ZVAudioDeviceSource> source, UserDefaults& defaults,
                               const std::optional<QString>& deviceArg, const std::optional<QString>& inDeviceArg)
    : source_(std::move(source)), defaults_(defaults) {
    const AudioDevices list = source_->devices();
    ZVAudioChoice loaded = load(list);
    DeviceRules::applyArguments(loaded, deviceArg, inDeviceArg, list);
    seedChains(loaded, list);
    choice = loaded;
    reresolve(list);
    save();
    source_->onChange = lifetime_.guard([this] { devicesChanged(); });
}

ZVAudioChoice PerformerAudio::load(const AudioDevices& list) const {
    const auto stored = parseJson(defaults_.data(defaultsKey).value_or(QByteArray()));
    if (const auto decoded = stored ? ZVAudioChoice::fromJson(*stored) : std::nullopt) return *decoded;
    const QString legacy = defaults_.text(kLegacyDeviceKey).value_or(QString());
    return legacy.isEmpty() ? ZVAudioChoice() : ZVAudioSetup::migrate(legacy, list);
}

void PerformerAudio::save() {
    defaults_.setData(defaultsKey, dumpJson(choice->toJson()));
    defaults_.remove(kLegacyDeviceKey);
}

ZVAudioResolved PerformerAudio::resolve(const ZVAudioChoice& wanted, const AudioDevices& list) const {
    ZVAudioResolved result =
        ZVAudioSetup::resolveSplit(wanted, list, source_->defaultUID(false), source_->defaultUID(true));
    const bool hasRange =
        (result.device && result.device->bufferRange) || (result.inDevice && result.inDevice->bufferRange);
    if (wanted.bufferFrames && hasRange) {
        const auto offered = ZVDevicesForm::bufferSizes(result.device, result.inDevice, std::nullopt, false);
        result.bufferFrames = ZVDevicesForm::fit(*wanted.bufferFrames, offered);
    }
    return result;
}

PerformerAudio::Uid PerformerAudio::inputUidOf(const ZVAudioChoice& wanted, const AudioDevices& list) const {
    return wanted.inputFollowsOutput() ? DeviceRules::uidOf(resolve(wanted, list).inputDevice()) : wanted.inputUID;
}

void PerformerAudio::seedChains(ZVAudioChoice& loaded, const AudioDevices& list) const {
    ZVDeviceChain::push(loaded.deviceUID, loaded.outChain);
    if (!loaded.inputFollowsOutput()) {
        ZVDeviceChain::push(loaded.inputUID, loaded.inChain);
    } else if (loaded.inChain.isEmpty() && loaded.deviceUID) {
        const bool isPresent = findDevice(list, loaded.deviceUID).has_value();
        ZVDeviceChain::push(isPresent ? inputUidOf(loaded, list) : loaded.deviceUID, loaded.inChain);
    }
}

void PerformerAudio::extendChains(ZVAudioChoice& next, const AudioDevices& list) const {
    const bool otherOutput = next.deviceUID != choice->deviceUID;
    if (otherOutput) ZVDeviceChain::push(next.deviceUID, next.outChain);
    if (otherOutput || next.inputUID != choice->inputUID) ZVDeviceChain::push(inputUidOf(next, list), next.inChain);
}

/// Talk is mono, so beside a stereo input it needs a channel of its own: the first outside the pair, if there is one.
void PerformerAudio::normalizeTalk(ZVAudioChoice& next, const AudioDevices& list) const {
    if (!next.inputStereo || next.talkUID) return;
    const auto input = resolve(next, list).inputDevice();
    if (!input) return;
    constexpr int kAfterFirstPair = 3;
    next.talkUID = input->uid;
    next.talkCh = next.input == 1 && input->inputs() >= kAfterFirstPair ? kAfterFirstPair : 1;
}

void PerformerAudio::reresolve(const AudioDevices& list) {
    ZVAudioChoice named = choice();
    DeviceRules::learnNames(named, list);
    if (choice.set(named)) save();

    std::set<QString> uids;
    for (const ZVAudioDevice& each : list) uids.insert(each.uid);
    present = std::move(uids);
    devices = devicesThatFit(ZVAudioNeed::output, list);
    inputDevices = devicesThatFit(ZVAudioNeed::input, list);
    resolved = resolve(named, list);

    ZVDevicesForm followed = form();
    followed.follow(appliedPick());
    form = followed;
    updateLoss();
}

bool PerformerAudio::set(ZVAudioChoice next) {
    if (recording()) return false;
    const AudioDevices list = source_->devices();
    DeviceRules::tidy(next, list);
    normalizeTalk(next, list);
    if (next == choice()) return true;

    extendChains(next, list);
    const ZVAudioChoice before = choice();
    choice = std::move(next);
    save();
    reresolve(list);
    applyChange(before);
    return true;
}

bool PerformerAudio::change(const std::function<void(ZVAudioChoice&)>& edit) {
    ZVAudioChoice next = choice();
    edit(next);
    return set(std::move(next));
}

bool PerformerAudio::setDevice(const Uid& uid) {
    return change([&](ZVAudioChoice& next) {
        if (std::exchange(next.deviceUID, uid) == uid) return;
        next.outputPair = 1;
        if (next.inputFollowsOutput()) next.input = 1;
    });
}

bool PerformerAudio::setOutput(int first) {
    return change([&](ZVAudioChoice& next) { next.outputPair = first; });
}

bool PerformerAudio::setInput(int channel, bool stereo) {
    return change([&](ZVAudioChoice& next) {
        next.input = channel;
        next.inputStereo = stereo;
    });
}

bool PerformerAudio::setInputDevice(const Uid& uid) {
    return change([&](ZVAudioChoice& next) {
        const Uid separate = uid == next.deviceUID ? std::nullopt : uid;
        if (std::exchange(next.inputUID, separate) == separate) return;
        next.input = 1;
        next.inputStereo = false;
    });
}

bool PerformerAudio::setBuffer(std::optional<int> frames) {
    return change([&](ZVAudioChoice& next) { next.bufferFrames = frames; });
}

bool PerformerAudio::setTalkDevice(const Uid& uid) {
    return change([&](ZVAudioChoice& next) {
        if (std::exchange(next.talkUID, uid) != uid) next.talkCh = 1;
    });
}

bool PerformerAudio::setTalkSameAsRecord() {
    if (choice->inputStereo) return false;
    return change([](ZVAudioChoice& next) {
        next.talkUID.reset();
        next.talkCh = 1;
    });
}

bool PerformerAudio::setTalkInput(int channel) {
    if (!choice->talkUID && channel == resolved->inCh[0]) return true;
    const Uid uid = choice->talkUID ? choice->talkUID : DeviceRules::uidOf(resolved->inputDevice());
    if (!uid) return false;
    return change([&](ZVAudioChoice& next) {
        next.talkUID = uid;
        next.talkCh = channel;
    });
}

bool PerformerAudio::setTalkGain(double db) {
    return change([&](ZVAudioChoice& next) { next.talkGainDB = db; });
}

bool PerformerAudio::setInGain(double db) {
    return change([&](ZVAudioChoice& next) { next.inGainDB = db; });
}

bool PerformerAudio::setListen(bool speakers) {
    if (speakers == choice->listenSpeakers) return true;
    return change([&](ZVAudioChoice& next) {
        next.listenSpeakers = speakers;
        next.inMonitorChoice.reset();
    });
}

bool PerformerAudio::setInMonitor(bool on) {
    return change([&](ZVAudioChoice& next) {
        next.inMonitorChoice.reset();
        if (next.inMonitorOn() != on) next.inMonitorChoice = on;
    });
}

std::vector<int> PerformerAudio::bufferSizes() const {
    AudioDevices used;
    if (resolved->device) used.push_back(*resolved->device);
    if (resolved->inDevice) used.push_back(*resolved->inDevice);
    return ZVAudioChoice::bufferSizes(used);
}

std::optional<ZVAudioDevice> PerformerAudio::device(const Uid& uid) const {
    const auto output = findDevice(devices(), uid);
    return output ? output : findDevice(inputDevices(), uid);
}

std::optional<ZVAudioDevice> PerformerAudio::talkEffectiveDevice() const {
    return resolved->talkUID ? resolved->talkDevice : resolved->inputDevice();
}

int PerformerAudio::talkEffectiveCh() const {
    return resolved->talkUID ? resolved->talkCh : resolved->inCh[0];
}

} // namespace zv
