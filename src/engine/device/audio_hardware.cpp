#include "engine/device/audio_hardware.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

void append(std::vector<std::string>& names, const os::AudioSide& side) {
    names.insert(names.end(), side.channelNames.begin(), side.channelNames.end());
}

/// Empty unless all are there.
std::vector<os::AudioDevice> partsOf(const AudioHardware::Aggregate& aggregate,
                                     const std::vector<os::AudioDevice>& listed) {
    std::vector<os::AudioDevice> parts;
    for (const std::string& uid : aggregate.partUids) {
        const auto part = std::ranges::find(listed, uid, &os::AudioDevice::uid);
        if (part == listed.end()) return {};
        parts.push_back(*part);
    }
    return parts;
}

/// It runs and captures as its clock does, and plays as its first part does.
os::AudioDevice joined(const std::string& uid, const AudioHardware::Aggregate& aggregate,
                       const std::vector<os::AudioDevice>& parts) {
    const auto clock = std::ranges::find(parts, aggregate.clockUid, &os::AudioDevice::uid);
    os::AudioDevice whole = clock != parts.end() ? *clock : parts.front();
    whole.uid = uid;
    whole.name = aggregate.name;
    whole.outputs = parts.front().outputs;
    whole.inputs.channelNames.clear();
    whole.outputs.channelNames.clear();
    for (const os::AudioDevice& part : parts) {
        append(whole.inputs.channelNames, part.inputs);
        append(whole.outputs.channelNames, part.outputs);
    }
    return whole;
}

} // namespace

std::optional<os::DeviceChannel> HardwareDevice::map_ch(os::AudioDirection direction, int channel) const {
    if (channel < 1) return std::nullopt;
    int index = channel - 1;
    for (const os::AudioDevice& part : parts) {
        if (index < part.side(direction).channels()) return os::DeviceChannel{part.uid, index};
        index -= part.side(direction).channels();
    }
    return std::nullopt;
}

AudioHardware& AudioHardware::ofProcess() {
    // Never destroyed: it is first made on the thread that starts the engine, often after the handler with which the
    // application ends its session at an exit from inside the event loop (when the display goes), and so would be
    // destroyed before that handler stops the card, which then forgets its format here.
    static auto* const hardware = new AudioHardware;
    return *hardware;
}

std::vector<HardwareDevice> AudioHardware::devices() {
    const std::vector<os::AudioDevice> listed = graph_.devices();
    const std::lock_guard lock(mutex_);
    std::vector<HardwareDevice> devices;
    devices.reserve(listed.size() + aggregates_.size());
    for (const os::AudioDevice& device : listed) devices.push_back(identified(device, {device}));
    for (const auto& [uid, aggregate] : aggregates_) {
        const std::vector<os::AudioDevice> parts = partsOf(aggregate, listed);
        if (!parts.empty()) devices.push_back(identified(joined(uid, aggregate, parts), parts));
    }
    return devices;
}

HardwareDevice AudioHardware::identified(os::AudioDevice description, std::vector<os::AudioDevice> parts) {
    const AudioDeviceId id =
        ids_.try_emplace(description.uid, static_cast<AudioDeviceId>(ids_.size() + 1)).first->second;
    if (const auto chosen = formats_.find(id); chosen != formats_.end()) {
        description.sampleRate = chosen->second.sampleRate;
        description.bufferFrames = chosen->second.bufferFrames;
    }
    return {id, std::move(description), std::move(parts)};
}

std::optional<HardwareDevice> AudioHardware::device(AudioDeviceId id) {
    for (HardwareDevice& candidate : devices()) {
        if (candidate.id == id) return std::move(candidate);
    }
    return std::nullopt;
}

std::optional<HardwareDevice> AudioHardware::find(std::string_view uidOrName) {
    for (HardwareDevice& candidate : devices()) {
        if (candidate.description.uid == uidOrName || candidate.description.name == uidOrName)
            return std::move(candidate);
    }
    return std::nullopt;
}

void AudioHardware::chooseFormat(AudioDeviceId id, os::AudioStream::Format format) {
    const std::lock_guard lock(mutex_);
    formats_[id] = format;
}

void AudioHardware::forgetFormat(AudioDeviceId id) {
    const std::lock_guard lock(mutex_);
    formats_.erase(id);
}

void AudioHardware::addAggregate(const std::string& uid, Aggregate aggregate) {
    const std::lock_guard lock(mutex_);
    aggregates_[uid] = std::move(aggregate);
}

bool AudioHardware::removeAggregate(const std::string& uid) {
    const std::lock_guard lock(mutex_);
    return aggregates_.erase(uid) > 0;
}

} // namespace zv
