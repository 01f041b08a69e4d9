#include "standins/talk_peer/tone_driver.h"

#include "os/clock.h"
#include "services/talk/audio/probe.h"

#include <cmath>
#include <numbers>

namespace zv::standin {

ToneDriver::ToneDriver(std::shared_ptr<ZVTAudioDevice> device, double hertz, float amplitude)
    : device_(std::move(device)), hertz_(hertz), amplitude_(amplitude), thread_([this](const std::stop_token& stop) {
          constexpr std::uint64_t blockNanoseconds = 10'000'000;
          for (std::uint64_t due = os::monotonicNanoseconds(); !stop.stop_requested(); due += blockNanoseconds) {
              os::sleepUntilNanoseconds(due);
              speak();
              listen();
          }
      }) {}

void ToneDriver::setTone(double hertz, float amplitude) {
    hertz_ = hertz;
    amplitude_ = amplitude;
}

void ToneDriver::speak() {
    Block block;
    for (float& sample : block) {
        sample = amplitude_ * static_cast<float>(std::sin(phase_));
        phase_ += 2 * std::numbers::pi * hertz_ / ZVTAudioDevice::kSampleRate;
    }
    zvt_push(device_.get(), block.data());
}

void ToneDriver::listen() {
    Block block{};
    zvt_pull(device_.get(), block.data());
    const std::lock_guard lock(mutex_);
    heard_.push_back(block);
    if (heard_.size() > kKeptBlocks) heard_.pop_front();
}

double ToneDriver::heardLevel(double hertz) const {
    const std::lock_guard lock(mutex_);
    double sum = 0;
    for (const Block& block : heard_) sum += toneMagnitude(block, hertz);
    return sum / kKeptBlocks;
}

} // namespace zv::standin
