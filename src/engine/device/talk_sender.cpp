#include "engine/device/talk_sender.h"

#include "engine/dsp/effects/smoothing.h"
#include "engine/util/clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv {
namespace {

constexpr double kGateSeconds = 0.01;
constexpr int kGainRampSamples = kTalkRate / 50;
/// Speech that is later than this, about 11 s, is of no use to anyone.
constexpr std::uint64_t kLongestLagFrames = 524288;
constexpr float kPeakFallPerBlock = 0.9F;
constexpr float kMeanSquareFollowing = 0.1F;

bool isPushToTalk(const TalkCore& core) noexcept {
    return core.params.isOn(Param::hear);
}

} // namespace

TalkSender::TalkSender(const TalkCore& core, zv_src cardConverter)
    : core_(core), cardConverter_(std::move(cardConverter)), gate_(isPushToTalk(core) ? 0 : 1) {}

void TalkSender::setPush(TalkPush push) {
    push_ = std::move(push);
    skipToNow();
}

void TalkSender::setDevice(zv_tkdev* device) {
    device_ = device;
    converterGeneration_ = 0;
    skipToNow();
}

void TalkSender::skipToNow() noexcept {
    const std::uint64_t written = core_.captureNext.load(std::memory_order_acquire);
    readPosition_ = written != 0 ? std::optional(written) : std::nullopt;
    if (device_) device_->ring.discard();
    blockFill_ = 0;
}

void TalkSender::step(bool keyHeld, float gainDb) {
    aimGain(gainDb);
    if (!push_) return;
    const bool mayTalk = keyHeld || !isPushToTalk(core_);
    // The card's ring has been through the microphone switch already.
    device_ ? sendFromDevice(mayTalk && core_.params.isOn(Param::mic)) : sendFromCard(mayTalk);
}

void TalkSender::report(zv_talk_statistics& statistics) const noexcept {
    statistics.samplesPushed = samplesPushed_;
    statistics.inputFramesDropped = framesDropped_;
    statistics.inputGain = gate_;
    statistics.talkGain = gain_;
    statistics.devicePeak = devicePeak_;
    statistics.deviceRms = std::sqrt(deviceMeanSquare_);
}

void TalkSender::aimGain(float gainDb) noexcept {
    // The same decibels give the same gain: only a change of them is worth an exponential.
    if (gainDb == gainTargetDb_) return;
    gainTargetDb_ = gainDb;
    const float target = dsp::gainOfDecibels(gainDb);
    if (std::exchange(gainTarget_, target) != target) gainStepsLeft_ = kGainRampSamples;
}

void TalkSender::sendFromCard(bool gateOpen) {
    const std::uint64_t written = core_.captureNext.load(std::memory_order_acquire);
    if (written == 0) return;
    catchUpWithCard(written);

    std::uint64_t& position = *readPosition_;
    const bool isStereo = core_.stereoInput;
    while (position < written) {
        const std::span chunk = std::span(chunk_).first(std::min<std::uint64_t>(chunk_.size(), written - position));
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const auto frame = core_.monitorRing.frame(position + i);
            chunk[i] = isStereo ? (frame[0] + frame[1]) / 2 : frame[0];
        }
        // A thread that stalled while copying may have been overtaken.
        const std::uint64_t latest = core_.captureNext.load(std::memory_order_acquire);
        if (latest > position && latest - position > core_.monitorRing.size - chunk_.size()) {
            framesDropped_ += latest - std::exchange(position, latest);
            return;
        }
        applyGate(chunk, gateOpen, core_.sampleRate);
        out48(zv_src_run(cardConverter_, chunk));
        position += chunk.size();
    }
}

void TalkSender::catchUpWithCard(std::uint64_t written) noexcept {
    const std::uint64_t from = std::min(readPosition_.value_or(written), written);
    std::uint64_t to = std::clamp(core_.captureStart.load(std::memory_order_acquire), from, written);
    if (written - to > kLongestLagFrames) to = written;
    framesDropped_ += to - from;
    readPosition_ = to;
}

void TalkSender::sendFromDevice(bool gateOpen) {
    if (zv_tkdev_check(*device_, ticksToSeconds(zv_now()))) {
        devicePeak_ = deviceMeanSquare_ = 0;
        return;
    }
    if (const std::uint64_t generation = device_->generation; generation != converterGeneration_) {
        deviceConverter_ = zv_src_new(device_->rate, kTalkRate);
        converterGeneration_ = generation;
        blockFill_ = 0;
    }
    if (!deviceConverter_) return;
    while (const std::size_t count = device_->ring.read(chunk_)) {
        const std::span chunk = std::span(chunk_).first(count);
        applyGate(chunk, gateOpen, device_->rate);
        out48(zv_src_run(*deviceConverter_, chunk));
    }
}

void TalkSender::applyGate(std::span<float> samples, bool open, double rate) noexcept {
    const float target = open ? 1 : 0;
    // A gate at rest passes each sample as it is, or silence: what the ramp gives once it has landed.
    if (gate_ == target) {
        if (!open) std::ranges::fill(samples, 0.0F);
        return;
    }
    const float step = dsp::rampStep(kGateSeconds, rate);
    for (float& sample : samples) {
        gate_ = dsp::moveToward(gate_, target, step);
        sample = gate_ == 0 ? 0 : sample * gate_;
    }
}

void TalkSender::out48(std::span<const float> samples) {
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), block_.size() - blockFill_);
        const std::span into = std::span(block_).subspan(blockFill_, count);
        if (gainStepsLeft_ == 0) {
            // The same product for each sample, in a loop of its own.
            const float gain = gain_;
            for (std::size_t i = 0; i < count; ++i) into[i] = samples[i] * gain;
        } else {
            for (std::size_t i = 0; i < count; ++i) into[i] = samples[i] * nextGain();
        }
        samples = samples.subspan(count);
        blockFill_ += count;
        if (blockFill_ < block_.size()) continue;
        if (device_) meterBlock();
        push_(block_);
        samplesPushed_ += std::exchange(blockFill_, 0);
    }
}

float TalkSender::nextGain() noexcept {
    if (gainStepsLeft_ > 0) gain_ = dsp::crossfade(gain_, gainTarget_, 1.0F / static_cast<float>(gainStepsLeft_--));
    return gain_;
}

void TalkSender::meterBlock() noexcept {
    float squares = 0;
    devicePeak_ = dsp::flushed(devicePeak_ * kPeakFallPerBlock);
    for (const float sample : block_) {
        devicePeak_ = std::max(devicePeak_, std::abs(sample));
        squares += sample * sample;
    }
    deviceMeanSquare_ =
        dsp::flushed(dsp::crossfade(deviceMeanSquare_, squares / kTalkBlockSamples, kMeanSquareFollowing));
}

} // namespace zv
