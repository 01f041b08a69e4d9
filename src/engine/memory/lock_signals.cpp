#include "engine/memory/lock_signals.h"

#include <cmath>
#include <utility>

namespace zv::memory {
namespace {

constexpr std::int64_t kLiveFrames = std::int64_t{1} << 18;
constexpr std::int64_t kLiveReach = kLiveFrames - kHop;
constexpr std::size_t kLongestRead = kLongestWindow + 4 * kHop;

} // namespace

LockSignals::LockSignals(ReadFunction read) : read_(std::move(read)), live_(kLiveFrames), stereo_(kLongestRead) {}

bool LockSignals::feed(Index index, std::span<const Frame> frames) {
    if (liveEnd_ == kNone) liveEnd_ = index;
    if (index + std::ssize(frames) <= liveEnd_ - kLiveReach) return false;
    live_.forget(liveEnd_, index);
    live_.putAll(index, frames, &Frame::mono);
    liveEnd_ = std::max(liveEnd_, index + std::ssize(frames));
    return true;
}

void LockSignals::clear() {
    live_.forget(0, kLiveFrames);
    liveEnd_ = kNone;
}

double LockSignals::live_valid(Index from, Index to) const {
    if (from >= to || to > liveEnd_ || liveEnd_ - from > kLiveReach) return 0;
    return static_cast<double>(live_.countPresent(from, to)) / static_cast<double>(to - from);
}

void LockSignals::liveMono(Index from, std::span<float> out) const {
    live_.readPresent(from, out, 0.0F);
}

bool LockSignals::mem_mono(Place from, std::span<float> out) {
    if (out.empty() || out.size() > stereo_.size()) return false;
    const std::span frames = std::span(stereo_).first(out.size());
    if (read_(from, frames) != std::ssize(frames)) return false;
    std::ranges::transform(frames, out.begin(), &Frame::mono);
    return true;
}

double ncc(Samples first, Samples second) {
    constexpr double kSilence = 1e-20;
    double cross = 0;
    double firstEnergy = 0;
    double secondEnergy = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        cross += double{first[i]} * second[i];
        firstEnergy += double{first[i]} * first[i];
        secondEnergy += double{second[i]} * second[i];
    }
    // A NaN or an infinity in the stream must read as "no match", not spoil every comparison after it.
    const double result = cross / std::sqrt(firstEnergy * secondEnergy);
    return firstEnergy > kSilence && secondEnergy > kSilence && std::isfinite(result) ? result : 0;
}

} // namespace zv::memory
