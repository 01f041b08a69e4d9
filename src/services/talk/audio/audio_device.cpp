#include "services/talk/audio/audio_device.h"

#include "os/clock.h"
#include "runtime/numbers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zv {
namespace {

constexpr double kIdlePollSeconds = 0.0005;
constexpr int kIdlePolls = 200;

using Block = std::array<std::int16_t, ZVTAudioDevice::kBlockSamples>;

std::int16_t toPcm(float sample) {
    return saturate<std::int16_t>(std::nearbyint(sample * 32767.0F));
}

float fromPcm(std::int16_t sample) {
    return static_cast<float>(sample) / 32768.0F;
}

} // namespace

void ZVTAudioDevice::push(std::span<const float, kBlockSamples> block) {
    Delegate* delegate = recording_ ? enter() : nullptr;
    if (!delegate) {
        ++dropped_;
        return;
    }
    Block pcm;
    std::ranges::transform(block, pcm.begin(), toPcm);
    delegate->deliverRecorded(pcm);
    ++pushed_;
    leave();
}

bool ZVTAudioDevice::pull(std::span<float, kBlockSamples> block) {
    Block pcm{};
    bool filled = false;
    if (Delegate* delegate = playing_ ? enter() : nullptr) {
        filled = delegate->fetchPlayout(pcm);
        leave();
    }
    if (filled) std::ranges::transform(pcm, block.begin(), fromPcm);
    ++(filled ? pulled_ : pullIdle_);
    return filled;
}

void ZVTAudioDevice::close() {
    closed_ = true;
    waitIdle();
}

void ZVTAudioDevice::terminateDevice() {
    recording_ = false;
    playing_ = false;
    delegate_ = nullptr;
    // No time limit here: WebRTC frees what a block under way is using as soon as this returns.
    while (!waitIdle()) {}
}

ZVTAudioDevice::Delegate* ZVTAudioDevice::enter() {
    // Counted first, so that whoever closes the device either sees this call or is seen by it.
    ++busy_;
    Delegate* delegate = closed_ ? nullptr : delegate_.load();
    if (!delegate) leave();
    return delegate;
}

bool ZVTAudioDevice::waitIdle() const {
    for (int poll = 0; poll < kIdlePolls && busy_ != 0; ++poll) os::sleepSeconds(kIdlePollSeconds);
    return busy_ == 0;
}

void zvt_push(void* context, const float* block) {
    constexpr auto size = ZVTAudioDevice::kBlockSamples;
    if (context) static_cast<ZVTAudioDevice*>(context)->push(std::span<const float, size>(block, size));
}

int zvt_pull(void* context, float* block) {
    constexpr auto size = ZVTAudioDevice::kBlockSamples;
    return context && static_cast<ZVTAudioDevice*>(context)->pull(std::span<float, size>(block, size));
}

} // namespace zv
