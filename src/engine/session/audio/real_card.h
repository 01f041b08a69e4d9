#pragma once

#include "engine/device/audio_card.h"
#include "engine/session/audio/card.h"
#include "engine/session/config.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zv::audio {

/// Which device the engine runs on: the configured one, or the aggregate of two.
struct DeviceChoice {
    std::string device;
    ChannelPair outputs{};
    ChannelPair inputs{};
    std::uint32_t bufferFrames = 0; ///< 0 keeps the device's.
    std::string calibrationKey;     ///< Empty for the device's own UID.
};

/// Opens the device, sets its rate and buffer, finds its calibration and asks for the microphone.
/// Null when it cannot be opened or run at the configured rate.
[[nodiscard]] std::unique_ptr<Card> openRealCard(const zv_pc_cfg& config, const DeviceChoice& choice);

} // namespace zv::audio
