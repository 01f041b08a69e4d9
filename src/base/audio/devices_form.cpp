#include "base/audio/devices_form.h"

#include "base/audio/audio_choice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv {
namespace {

constexpr int kUsualBufferFrames = 256;
constexpr double kUsualSampleRate = 48000;

double rateOf(const ZVAudioDevice& device, double otherwise) {
    return device.sampleRate > 0 ? device.sampleRate : otherwise;
}

double milliseconds(int buffer, int extraFrames, double sampleRate) {
    return (double(buffer) + extraFrames) / sampleRate * 1000;
}

} // namespace

void ZVDevicesForm::follow(const ZVDevicesPick& pick) {
    if (clean()) draft_ = pick;
    applied_ = pick;
}

void ZVDevicesForm::set(const Change& change, const SizesOf& sizes) {
    ZVDevicesPick candidate{change.out.value_or(draft_.out), change.inp.value_or(draft_.inp),
                            change.buffer.value_or(draft_.buffer), change.talk.value_or(draft_.talk)};
    candidate.buffer = fit(candidate.buffer, sizes(candidate));
    draft_ = candidate;
}

int ZVDevicesForm::fit(int frames, const std::vector<int>& sizes) {
    if (sizes.empty()) return frames;
    const double wanted = std::log2(std::max(frames, 1));
    return std::ranges::min(sizes, {},
                            [wanted](int size) { return std::pair(std::abs(std::log2(size) - wanted), -size); });
}

bool ZVDevicesForm::sameClock(const Device& first, const Device& second) {
    if (!first || !second || first->uid == second->uid) return true;
    return first->clockDomain != 0 && first->clockDomain == second->clockDomain;
}

std::vector<int> ZVDevicesForm::bufferSizes(const Device& out, const Device& inp, const Device& talk, bool joins) {
    AudioDevices running;
    for (const Device& device : {out, inp, talk}) {
        if (device && !findDevice(running, device->uid)) running.push_back(*device);
    }
    std::vector<int> sizes = ZVAudioChoice::bufferSizes(running);
    if (joins && !sameClock(out, inp)) std::erase_if(sizes, [](int size) { return size < aggMin; });
    return sizes.empty() ? std::vector{aggMin} : sizes;
}

int ZVDevicesForm::startBuffer(std::optional<int> asked, const Device& out, const std::vector<int>& sizes) {
    const int running = out && out->bufferNow ? *out->bufferNow : kUsualBufferFrames;
    return fit(asked.value_or(running), sizes);
}

std::optional<ZVDevicesLatency> ZVDevicesForm::latency(const Device& out, const Device& inp, int buffer) {
    if (!out) return std::nullopt;
    const double outputRate = rateOf(*out, kUsualSampleRate);
    const double outputMs = milliseconds(buffer, out->outLatency, outputRate);
    const double inputMs = inp ? milliseconds(buffer, inp->inLatency, rateOf(*inp, outputRate)) : 0;
    return ZVDevicesLatency{.roundtripMs = outputMs + inputMs, .outputMs = outputMs};
}

} // namespace zv
