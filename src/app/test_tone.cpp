#include "app/test_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv {
namespace {

/// Seconds into the beep that sounds at `seconds`, or none in the gap and after the second one.
std::optional<double> beepTime(double seconds) {
    if (seconds < TestTone::beepSeconds) return seconds;
    const double second = seconds - TestTone::secondBeepSeconds;
    if (second >= 0 && second < TestTone::beepSeconds) return second;
    return std::nullopt;
}

} // namespace

TestTone::TestTone(std::shared_ptr<ZVAudioDeviceSource> devices, Clock& clock, Starter starter)
    : devices_(std::move(devices)), clock_(clock), starter_(std::move(starter)) {}

TestTone::~TestTone() = default;

std::shared_ptr<void> TestTone::startStream(os::AudioStream::Settings settings, os::AudioStream::Processor processor) {
    return std::shared_ptr<os::AudioStream>(os::AudioStream::start(std::move(settings), std::move(processor)));
}

float TestTone::sample(double seconds, double& phase, double sampleRate) noexcept {
    const std::optional<double> beep = beepTime(seconds);
    if (!beep) return 0;
    const double gain = std::max(0.0, std::min({*beep / rampSeconds, (beepSeconds - *beep) / rampSeconds, 1.0}));
    const auto value = static_cast<float>(gain * amplitude * std::sin(phase));
    phase += 2 * std::numbers::pi * hertz / sampleRate;
    return value;
}

std::vector<int> TestTone::channels(int pair, int deviceOutputs) {
    if (pair >= 2 && deviceOutputs >= pair + 1) return {pair - 1, pair};
    return deviceOutputs >= 2 ? std::vector{0, 1} : std::vector<int>(std::size_t(std::max(deviceOutputs, 0)), 0);
}

bool TestTone::play(const std::optional<QString>& deviceUID, int pair, bool left, bool right,
                    std::function<void()> done) {
    stop();
    const AudioDevices known = devices_->devices();
    const auto find = [&known](const std::optional<QString>& uid) -> std::optional<ZVAudioDevice> {
        if (!uid) return std::nullopt;
        const auto found = std::ranges::find(known, *uid, &ZVAudioDevice::uid);
        return found == known.end() ? std::nullopt : std::optional(*found);
    };
    std::optional<ZVAudioDevice> device = find(deviceUID);
    if (!device) {
        // An output that the system does not know gives way to the default one, on its own first two channels.
        if (deviceUID) pair = 1;
        device = find(devices_->defaultUID(false));
    }
    if (!device || device->outputs() == 0) return false;
    const std::optional<QString> uid = device->uid;

    os::AudioStream::Settings settings{.name = "ZOLVANE test tone"};
    for (const int channel : channels(pair, device->outputs()))
        settings.outputs.push_back({uid->toStdString(), channel});
    // The processor is the only code that touches these, on the real-time thread.
    auto processor = [seconds = 0.0, phase = 0.0, left, right](const os::AudioCycle& cycle) mutable {
        if (cycle.sampleRate == 0) return;
        const double period = 1.0 / cycle.sampleRate;
        for (std::uint32_t frame = 0; frame < cycle.frames; ++frame) {
            seconds += period;
            const float value = sample(seconds, phase, cycle.sampleRate);
            for (std::size_t side = 0; side < cycle.outputs.size(); ++side) {
                float* const buffer = cycle.outputs[side];
                if (buffer) buffer[frame] = (side == 0 ? left : right) ? value : 0.0F;
            }
        }
    };
    stream_ = starter_(std::move(settings), std::move(processor));
    if (!stream_) return false;

    const std::uint64_t tone = ++started_;
    playing_ = tone;
    endings_[tone] = clock_.after(lengthSeconds, [this, tone, done = std::move(done)] { finish(tone, done); });
    return true;
}

void TestTone::stop() {
    stream_.reset();
    playing_ = 0;
}

void TestTone::finish(std::uint64_t tone, const std::function<void()>& done) {
    // Only this start's own tone ends here: a later one has its own ending.
    if (playing_ == tone) stop();
    const std::function<void()> call = done;
    endings_.erase(tone);
    if (call) call();
}

} // namespace zv
