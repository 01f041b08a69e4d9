#include "engine/device/audio_device.h"

#include "engine/device/audio_hardware.h"
#include "engine/util/format.h"
#include "engine/util/saturate.h"
#include "os/log_text.h"

#include <algorithm>

namespace zv {
namespace {

using Format = os::AudioStream::Format;
using enum os::AudioDirection;

constexpr double kRateToleranceHz = 0.5;

/// All zeros for a device that is gone.
os::AudioDevice describe(AudioDeviceId id) {
    return AudioHardware::ofProcess().device(id).value_or(HardwareDevice{}).description;
}

/// The daemon rounds a buffer size, and its settings can overrule us, so only a silent run tells what we get.
std::optional<Format> tryFormat(AudioDeviceId id, Format wanted) {
    const std::optional<HardwareDevice> device = AudioHardware::ofProcess().device(id);
    if (!device) return std::nullopt;
    os::AudioStream::Settings settings{.sampleRate = wanted.sampleRate, .bufferFrames = wanted.bufferFrames};
    if (const auto first = device->map_ch(output, 1)) settings.outputs.push_back(*first);
    // The last input of an aggregate is on the device that it records from.
    if (const auto last = device->map_ch(input, device->description.inputs.channels()))
        settings.inputs.push_back(*last);

    const auto stream = os::AudioStream::start(settings, [](const os::AudioCycle&) {});
    return stream ? std::optional(stream->format()) : std::nullopt;
}

std::string listLine(const os::AudioDevice& device) {
    return formatted(
        "«%s»  UID=%s  %.0f Гц  буфер %u  вход %d кан.  выход %d кан.  задержка вход %u / выход %u кадров\n",
        os::loggable(device.name).c_str(), os::loggable(device.uid).c_str(), static_cast<double>(device.sampleRate),
        device.bufferFrames, device.inputs.channels(), device.outputs.channels(), device.inputs.latencyFrames,
        device.outputs.latencyFrames);
}

} // namespace

int zv_audio_hal_own_thread() {
    return AudioHardware::ofProcess().graph().started() ? 0 : -1;
}

std::optional<FoundAudioDevice> zv_audio_find(std::string_view text) {
    const std::optional<HardwareDevice> device = AudioHardware::ofProcess().find(text);
    if (!device) return std::nullopt;
    return FoundAudioDevice{device->id, device->description.name, device->description.uid};
}

double zv_audio_sr(AudioDeviceId device) {
    return describe(device).sampleRate;
}

std::uint32_t zv_audio_buf(AudioDeviceId device) {
    return describe(device).bufferFrames;
}

int zv_audio_set_sr(AudioDeviceId device, double rate) {
    const auto hertz = saturatingRound<std::uint32_t>(rate);
    const os::AudioDevice current = describe(device);
    // The daemon would grant a rate that the hardware lacks by resampling, and the take would not be the card's bits.
    if (hertz == 0 || zv_audio_rate_ok(device, rate) == 0) return -1;
    if (current.sampleRate == hertz) return 0;

    const std::optional<Format> real = tryFormat(device, {hertz, current.bufferFrames});
    if (!real || real->sampleRate != hertz) return -1;
    AudioHardware::ofProcess().chooseFormat(device, *real);
    return 0;
}

int zv_audio_set_buf(AudioDeviceId device, std::uint32_t frames) {
    const std::optional<Format> real = tryFormat(device, {describe(device).sampleRate, frames});
    if (!real) return -1;
    AudioHardware::ofProcess().chooseFormat(device, *real);
    return real->bufferFrames == frames ? 0 : -1;
}

int zv_audio_rate_ok(AudioDeviceId device, double rate) {
    const std::vector<os::RateRange> ranges = describe(device).rates;
    if (ranges.empty()) return -1;
    return std::ranges::any_of(ranges, [rate](const os::RateRange& range) {
        return rate >= range.lowest - kRateToleranceHz && rate <= range.highest + kRateToleranceHz;
    });
}

std::uint32_t zv_audio_apply_buf(AudioDeviceId device, std::uint32_t requestedFrames, zv_log* log) {
    const os::AudioDevice before = describe(device);
    std::uint32_t chosen = std::max(requestedFrames, before.minBufferFrames);
    if (before.maxBufferFrames > 0) chosen = std::min(chosen, before.maxBufferFrames);

    const bool failed = chosen != before.bufferFrames && zv_audio_set_buf(device, chosen) != 0;
    const std::uint32_t inEffect = zv_audio_buf(device);
    zv_logf(log, "буфер: просили %u, %s%u кадров (пределы устройства %.0f…%.0f, было %u)%s", requestedFrames,
            chosen != requestedFrames ? "вне пределов → " : "", inEffect, static_cast<double>(before.minBufferFrames),
            static_cast<double>(before.maxBufferFrames), before.bufferFrames,
            failed ? " — НЕ ВСТАЛ, работаю на том, что есть" : "");
    return inEffect;
}

int zv_audio_channels(AudioDeviceId device, bool ofInput) {
    return describe(device).side(ofInput ? input : output).channels();
}

void zv_audio_list(std::string_view namePrefix, std::FILE* copy) {
    for (const HardwareDevice& device : AudioHardware::ofProcess().devices()) {
        if (!device.description.name.starts_with(namePrefix)) continue;
        const std::string line = listLine(device.description);
        std::fputs(line.c_str(), stdout);
        if (copy) std::fputs(line.c_str(), copy);
    }
    std::fflush(stdout);
}

} // namespace zv
