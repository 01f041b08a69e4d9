#pragma once

#include "base/audio/audio_device_source.h"

#include <utility>

namespace zv {

/// A device list in memory, for screenshots and any other use without audio hardware.
/// Only `plug` and `unplug` run `onChange`.
class ZVFakeAudioDevices final : public ZVAudioDeviceSource {
public:
    AudioDevices list;
    std::optional<QString> defaultIn;
    std::optional<QString> defaultOut;

    explicit ZVFakeAudioDevices(AudioDevices present = {}, std::optional<QString> input = {},
                                std::optional<QString> output = {})
        : list(std::move(present)), defaultIn(std::move(input)), defaultOut(std::move(output)) {}

    [[nodiscard]] AudioDevices devices() const override { return list; }
    [[nodiscard]] std::optional<QString> defaultUID(bool input) const override {
        return input ? defaultIn : defaultOut;
    }

    /// Puts the device last, in place of any with its uid.
    void plug(ZVAudioDevice device) {
        remove(device.uid);
        list.push_back(std::move(device));
        reportChange();
    }

    void unplug(const QString& uid) {
        remove(uid);
        reportChange();
    }

private:
    void remove(const QString& uid) {
        std::erase_if(list, [uid](const ZVAudioDevice& device) { return device.uid == uid; });
    }
};

} // namespace zv
