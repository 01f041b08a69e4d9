#pragma once

#include "engine/session/core/timeline.h"
#include "engine/util/frame_ring.h"
#include "engine/wire/audio_frames.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::core {

/// The last 22 seconds or so of the backing track and its click, by minus index.
/// The network thread writes frames and then publishes the end; the audio callback reads below the end.
class MinusTrack {
public:
    static constexpr std::int64_t kFrames = std::int64_t{1} << 20;

    /// Whether a frame came from the producer, or only stands in for one, so that the memory may replace it: what
    /// the decoder made up for a lost packet, or the silence of a hole that no block has filled.
    enum class Origin : std::uint8_t { substitute, received, silence };

    [[nodiscard]] bool allocate();

    /// One past the highest index written.
    [[nodiscard]] MinusIndex end() const noexcept { return end_.load(std::memory_order_acquire); }

    // Network thread.

    void publishEnd(MinusIndex end) noexcept { end_.store(end, std::memory_order_release); }
    /// Stores the indices [from, to) of a plain block.
    void write(const zv_audio_msg& block, MinusIndex from, MinusIndex to, Origin origin) noexcept;
    /// Touches each slot at most once, however long the range.
    void writeSilence(MinusIndex from, MinusIndex to) noexcept;

    // Audio thread, for an index that the track `holds` below the end that it read.

    [[nodiscard]] static bool holds(MinusIndex index, MinusIndex end) noexcept {
        return index < end && end - index <= kFrames;
    }
    [[nodiscard]] std::span<const float, kStereo> frame(MinusIndex index) const noexcept {
        return samples_.frame(slot(index));
    }
    /// The frames from `from` on, as many as `samples` holds, that the track `holds`.
    void read(MinusIndex from, std::span<float> samples) const noexcept {
        zv_fring_read(samples_, slot(from), samples);
    }
    [[nodiscard]] float click(MinusIndex index) const noexcept { return click_[slot(index)] / float{INT16_MAX}; }
    [[nodiscard]] bool wasReceived(MinusIndex index) const noexcept {
        return origins_[slot(index)].load(std::memory_order_acquire) == Origin::received;
    }
    [[nodiscard]] bool isSilence(MinusIndex index) const noexcept {
        return origins_[slot(index)].load(std::memory_order_acquire) == Origin::silence;
    }
    /// Every index at or above it holds what a block brought: the frames below it that the track holds are the only
    /// ones to look at for silence.
    [[nodiscard]] MinusIndex silenceEnd() const noexcept { return silenceEnd_.load(std::memory_order_acquire); }

private:
    static std::size_t slot(MinusIndex index) noexcept { return static_cast<std::size_t>(index & (kFrames - 1)); }

    zv_fring samples_;
    std::vector<std::int16_t> click_;
    std::vector<std::atomic<Origin>> origins_;
    std::atomic<MinusIndex> end_{0};
    /// One past the highest index ever written as silence, stored after the silence itself.
    std::atomic<MinusIndex> silenceEnd_{0};
};

} // namespace zv::core
