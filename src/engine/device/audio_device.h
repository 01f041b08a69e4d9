#pragma once

/// Finds sound devices and chooses the rate and the buffer size that our own stream asks of them.
/// Any thread but the audio callback; every call asks the sound server.

#include "engine/util/log.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// Stands for one device UID for the life of the process; 0 is no device.
using AudioDeviceId = std::uint32_t;

struct FoundAudioDevice {
    AudioDeviceId id = 0;
    std::string name;
    std::string uid;
};

/// Starts the thread that follows the sound server's devices. Returns 0 or -1, the same on every call.
int zv_audio_hal_own_thread();

/// The first device whose UID or name is `text`.
[[nodiscard]] std::optional<FoundAudioDevice> zv_audio_find(std::string_view text);

/// What a stream started now would run at; 0 for a device that is gone.
[[nodiscard]] double zv_audio_sr(AudioDeviceId device);
[[nodiscard]] std::uint32_t zv_audio_buf(AudioDeviceId device);

/// Both try the value on the device and return 0 when that is what really ran, else -1.
/// The choice lasts until a card that was bound to the device is unbound.
int zv_audio_set_sr(AudioDeviceId device, double rate);
int zv_audio_set_buf(AudioDeviceId device, std::uint32_t frames);

/// 1 when the hardware lists the rate, 0 when it does not, -1 when its list is unknown.
[[nodiscard]] int zv_audio_rate_ok(AudioDeviceId device, double rate);

/// Brings the request within the device's limits, sets it, logs one line and returns the size in effect.
std::uint32_t zv_audio_apply_buf(AudioDeviceId device, std::uint32_t requestedFrames, zv_log* log);

[[nodiscard]] int zv_audio_channels(AudioDeviceId device, bool input);

/// One line for each device whose name begins with `namePrefix`, to standard output and to `copy` when given.
void zv_audio_list(std::string_view namePrefix = {}, std::FILE* copy = nullptr);

} // namespace zv
