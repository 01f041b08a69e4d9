#include "base/audio/system_audio_devices.h"

#include "base/audio/device_name.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace zv {
namespace {

ZVAudioTransport transportOf(os::AudioBus bus) {
    switch (bus) {
    case os::AudioBus::builtIn: return ZVAudioTransport::builtIn;
    case os::AudioBus::usb: return ZVAudioTransport::usb;
    case os::AudioBus::thunderbolt: return ZVAudioTransport::thunderbolt;
    case os::AudioBus::firewire: return ZVAudioTransport::firewire;
    case os::AudioBus::pci: return ZVAudioTransport::pci;
    case os::AudioBus::bluetooth: return ZVAudioTransport::bluetooth;
    case os::AudioBus::software: return ZVAudioTransport::virtualDevice;
    case os::AudioBus::other: return ZVAudioTransport::other;
    }
    Q_UNREACHABLE();
}

QStringList channelNames(const os::AudioSide& side) {
    QStringList names;
    for (const std::string& name : side.channelNames) names << fromUtf8(name);
    return names;
}

/// The daemon counts the buffer in hand as latency; those who estimate with this figure add it themselves.
int extraLatency(const os::AudioSide& side, std::uint32_t bufferFrames) {
    if (side.channels() == 0) return 0;
    return saturateRounded<int>(side.latencyFrames + std::max(0.0, side.latencyBuffers - 1) * bufferFrames);
}

std::optional<BufferRange> bufferRange(const os::AudioDevice& device) {
    const BufferRange range{saturate<int>(device.minBufferFrames), saturate<int>(device.maxBufferFrames)};
    return range.lowest >= 1 && range.lowest <= range.highest ? std::optional(range) : std::nullopt;
}

ZVAudioDevice describe(const os::AudioDevice& device) {
    return {
        .uid = fromUtf8(device.uid),
        .name = fromUtf8(device.name),
        .inputNames = channelNames(device.inputs),
        .outputNames = channelNames(device.outputs),
        .sampleRate = double(device.sampleRate),
        .bufferRange = bufferRange(device),
        .maker = ZVDeviceName::usable(fromUtf8(device.maker)),
        .transport = transportOf(device.bus),
        .clockDomain = device.clockDomain,
        .outLatency = extraLatency(device.outputs, device.bufferFrames),
        .inLatency = extraLatency(device.inputs, device.bufferFrames),
        .bufferNow = device.bufferFrames > 0 ? std::optional(saturate<int>(device.bufferFrames)) : std::nullopt,
    };
}

} // namespace

ZVCoreAudioDevices::ZVCoreAudioDevices() {
    graph_.onDevicesChanged([this, sender = mainThread_.sender()] { sender.post([this] { reportChange(); }); });
}

AudioDevices ZVCoreAudioDevices::devices() const {
    AudioDevices described;
    for (const os::AudioDevice& device : graph_.devices()) described.push_back(describe(device));
    return described;
}

std::optional<QString> ZVCoreAudioDevices::defaultUID(bool input) const {
    const auto uid = graph_.defaultUid(input ? os::AudioDirection::input : os::AudioDirection::output);
    return uid ? std::optional(fromUtf8(*uid)) : std::nullopt;
}

} // namespace zv
