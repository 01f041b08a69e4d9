#pragma once

#include "services/talk/audio/audio_device.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace zv::standin {

/// Plays the engine's talk thread: every 10 ms it pushes a block of a tone and pulls a block. Any thread.
class ToneDriver {
public:
    ToneDriver(std::shared_ptr<ZVTAudioDevice> device, double hertz, float amplitude);

    void setTone(double hertz, float amplitude);
    /// The mean amplitude of that frequency in the last fifth of a second.
    [[nodiscard]] double heardLevel(double hertz) const;

private:
    static constexpr std::size_t kKeptBlocks = 20;
    using Block = std::array<float, ZVTAudioDevice::kBlockSamples>;

    void speak();
    void listen();

    const std::shared_ptr<ZVTAudioDevice> device_;
    std::atomic<double> hertz_;
    std::atomic<float> amplitude_;
    double phase_ = 0;
    mutable std::mutex mutex_;
    std::deque<Block> heard_;
    std::jthread thread_;
};

} // namespace zv::standin
