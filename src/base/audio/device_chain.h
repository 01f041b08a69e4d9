#pragma once

#include "base/audio/audio_device.h"

#include <QStringList>

#include <optional>

/// A chain is the uids of recently preferred devices, the most recent first.
namespace zv::ZVDeviceChain {

inline constexpr qsizetype limit = 8;

inline void push(std::optional<QString> uid, QStringList& chain) {
    if (!uid) return;
    chain.removeAll(*uid);
    chain.prepend(*uid);
    if (chain.size() > limit) chain.resize(limit);
}

/// The most preferred device that is present.
[[nodiscard]] inline std::optional<ZVAudioDevice> first(const QStringList& chain, const AudioDevices& devices) {
    for (const QString& uid : chain) {
        if (auto device = findDevice(devices, uid)) return device;
    }
    return std::nullopt;
}

} // namespace zv::ZVDeviceChain
