#pragma once

#include "engine/memory/lock_parameters.h"
#include "engine/memory/stream_ring.h"

#include <functional>
#include <span>
#include <vector>

namespace zv::memory {

using Samples = std::span<const float>;

/// Reads stereo frames of the tape and returns how many there were.
using ReadFunction = std::function<std::int64_t(Place, std::span<Frame>)>;

/// The two mono signals that the lock compares: the live stream by index, and memory by place.
class LockSignals {
public:
    explicit LockSignals(ReadFunction read);

    /// Returns false for a block that is too old to matter.
    bool feed(Index index, std::span<const Frame> frames);
    void clear();

    /// One past the highest index received; none before the first block.
    [[nodiscard]] Index liveEnd() const { return liveEnd_; }

    /// The share of [from, to) that has arrived.
    [[nodiscard]] double live_valid(Index from, Index to) const;

    /// Fills `out`, with silence where nothing has arrived.
    void liveMono(Index from, std::span<float> out) const;

    /// Returns false unless memory has all of it.
    [[nodiscard]] bool mem_mono(Place from, std::span<float> out);

private:
    ReadFunction read_;
    StreamRing<float> live_;
    Index liveEnd_ = kNone;
    std::vector<Frame> stereo_;
};

/// The normalised correlation of two signals of one length; 0 when either is silent.
[[nodiscard]] double ncc(Samples first, Samples second);

} // namespace zv::memory
