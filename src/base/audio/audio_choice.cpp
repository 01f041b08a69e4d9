#include "base/audio/audio_choice.h"

#include "base/audio/device_name.h"
#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

/// Reads members that may be absent, and remembers whether any had the wrong kind.
class MemberReader {
public:
    explicit MemberReader(const Json& object) : object_(object), failed_(!object.is_object()) {}

    std::optional<QString> text(const char* key) { return checked(key, jsonText(object_, key)); }
    std::optional<bool> flag(const char* key) { return checked(key, jsonBool(object_, key)); }
    std::optional<double> number(const char* key) { return checked(key, jsonNumber(object_, key)); }
    QStringList texts(const char* key) { return checked(key, jsonTexts(object_, key)).value_or(QStringList()); }

    std::optional<int> integer(const char* key) {
        const auto value = checked(key, jsonInteger(object_, key));
        return value ? std::optional(saturate<int>(double(*value))) : std::nullopt;
    }

    [[nodiscard]] bool failed() const { return failed_; }

private:
    template <class T>
    std::optional<T> checked(const char* key, std::optional<T> value) {
        if (!value && !jsonMember(object_, key).is_null()) failed_ = true;
        return value;
    }

    const Json& object_;
    bool failed_;
};

double storedGain(std::optional<double> gainDB, ZVAudioChoice::GainRange range) {
    return gainDB && std::isfinite(*gainDB) ? std::clamp(*gainDB, range.lowest, range.highest) : 0;
}

} // namespace

double ZVAudioChoice::afterTalkGain(double levelDB, double gainDB) {
    return std::isnan(gainDB) ? levelDB : levelDB + std::clamp(gainDB, talkGainRange.lowest, talkGainRange.highest);
}

std::vector<int> ZVAudioChoice::bufferSizes(const AudioDevices& devices) {
    BufferRange common = engineBuffer;
    bool anyRange = false;
    for (const ZVAudioDevice& device : devices) {
        if (!device.bufferRange) continue;
        common = {std::max(common.lowest, device.bufferRange->lowest),
                  std::min(common.highest, device.bufferRange->highest)};
        anyRange = true;
    }
    std::vector<int> sizes;
    for (int size = engineBuffer.lowest; anyRange && size <= common.highest; size *= 2) {
        if (common.contains(size)) sizes.push_back(size);
    }
    return sizes.empty() ? std::vector(standardBufferSizes.begin(), standardBufferSizes.end()) : sizes;
}

Json ZVAudioChoice::toJson() const {
    Json stored = {
        {"input", input}, {"inputStereo", inputStereo}, {"outputPair", outputPair}, {"inputV", inputVersion}};
    const auto putUnlessDefault = [&](const char* key, auto field) {
        if (this->*field != ZVAudioChoice().*field) stored[key] = this->*field;
    };
    putUnlessDefault("deviceUID", &ZVAudioChoice::deviceUID);
    putUnlessDefault("deviceName", &ZVAudioChoice::deviceName);
    putUnlessDefault("bufferFrames", &ZVAudioChoice::bufferFrames);
    putUnlessDefault("inputUID", &ZVAudioChoice::inputUID);
    putUnlessDefault("inputName", &ZVAudioChoice::inputName);
    putUnlessDefault("talkUID", &ZVAudioChoice::talkUID);
    putUnlessDefault("talkName", &ZVAudioChoice::talkName);
    putUnlessDefault("talkCh", &ZVAudioChoice::talkCh);
    putUnlessDefault("talkGainDB", &ZVAudioChoice::talkGainDB);
    putUnlessDefault("inGainDB", &ZVAudioChoice::inGainDB);
    putUnlessDefault("outChain", &ZVAudioChoice::outChain);
    putUnlessDefault("inChain", &ZVAudioChoice::inChain);
    putUnlessDefault("listenSpeakers", &ZVAudioChoice::listenSpeakers);
    putUnlessDefault("inMonitorChoice", &ZVAudioChoice::inMonitorChoice);
    return stored;
}

std::optional<ZVAudioChoice> ZVAudioChoice::fromJson(const Json& stored) {
    MemberReader read(stored);
    const ZVAudioChoice choice{
        .deviceUID = read.text("deviceUID"),
        .deviceName = read.text("deviceName"),
        .input = read.integer("input").value_or(1),
        .inputStereo = read.integer("inputV") >= inputVersion && read.flag("inputStereo").value_or(false),
        .outputPair = read.integer("outputPair").value_or(1),
        .bufferFrames = read.integer("bufferFrames"),
        .inputUID = read.text("inputUID"),
        .inputName = read.text("inputName"),
        .talkUID = read.text("talkUID"),
        .talkName = read.text("talkName"),
        .talkCh = std::max(1, read.integer("talkCh").value_or(1)),
        .talkGainDB = storedGain(read.number("talkGainDB"), talkGainRange),
        .inGainDB = storedGain(read.number("inGainDB"), inGainRange),
        .outChain = read.texts("outChain"),
        .inChain = read.texts("inChain"),
        .listenSpeakers = read.flag("listenSpeakers").value_or(false),
        .inMonitorChoice = read.flag("inMonitorChoice"),
    };
    return read.failed() ? std::nullopt : std::optional(choice);
}

ZVAudioChoice ZVAudioSetup::migrate(const QString& legacy, const AudioDevices& list) {
    for (const auto field : {&ZVAudioDevice::uid, &ZVAudioDevice::name}) {
        const auto device = std::ranges::find(list, legacy, field);
        if (device != list.end()) return {.deviceUID = device->uid, .deviceName = device->name};
    }
    return {.deviceUID = legacy, .deviceName = ZVDeviceName::usable(legacy)};
}

} // namespace zv
