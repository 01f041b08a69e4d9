#include "base/audio/audio_device.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

constexpr std::array kTransportNames{"builtIn",   "usb",     "thunderbolt", "firewire", "pci",
                                     "bluetooth", "virtual", "aggregate",   "other"};

} // namespace

QString rawValue(ZVAudioTransport transport) {
    return kTransportNames[static_cast<std::size_t>(transport)];
}

std::optional<ZVAudioTransport> audioTransportFromRawValue(const QString& raw) {
    const auto found = std::find(kTransportNames.begin(), kTransportNames.end(), raw);
    if (found == kTransportNames.end()) return std::nullopt;
    return static_cast<ZVAudioTransport>(found - kTransportNames.begin());
}

ZVAudioDevice ZVAudioDevice::withChannels(const QString& uid, const QString& name, int inputs, int outputs,
                                          double sampleRate, bool aggregate) {
    return {.uid = uid,
            .name = name,
            .inputNames = QStringList(std::max(0, inputs)),
            .outputNames = QStringList(std::max(0, outputs)),
            .sampleRate = sampleRate,
            .aggregate = aggregate,
            .transport = aggregate ? ZVAudioTransport::aggregate : ZVAudioTransport::other};
}

bool fits(ZVAudioNeed need, const ZVAudioDevice& device) {
    return (need == ZVAudioNeed::output || device.inputs() > 0) && (need == ZVAudioNeed::input || device.outputs() > 0);
}

AudioDevices devicesThatFit(ZVAudioNeed need, AudioDevices devices) {
    std::erase_if(devices, [need](const ZVAudioDevice& device) { return !fits(need, device); });
    return devices;
}

std::optional<ZVAudioDevice> findDevice(const AudioDevices& devices, const std::optional<QString>& uid) {
    if (!uid) return std::nullopt;
    const auto found = std::ranges::find(devices, *uid, &ZVAudioDevice::uid);
    return found == devices.end() ? std::nullopt : std::optional(*found);
}

} // namespace zv
