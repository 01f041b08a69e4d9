#include "engine/session/core/minus_track.h"

#include <algorithm>

namespace zv::core {

bool MinusTrack::allocate() {
    click_.assign(kFrames, 0);
    origins_ = std::vector<std::atomic<Origin>>(kFrames);
    return zv_fring_alloc(samples_, kFrames) == 0;
}

void MinusTrack::write(const zv_audio_msg& block, MinusIndex from, MinusIndex to, Origin origin) noexcept {
    const std::size_t skippedFrames = static_cast<std::uint64_t>(from) - block.index;
    ByteReader samples(block.pcm);
    samples.skip(skippedFrames * kBytesPerAudioFrame);
    // A block without a click reads as zeros.
    ByteReader click(block.click);
    click.skip(skippedFrames * kBytesPerClickSample);

    for (MinusIndex index = from; index < to; ++index) {
        samples.copyTo(samples_.frame(slot(index)));
        click_[slot(index)] = click.i16();
        origins_[slot(index)].store(origin, std::memory_order_release);
    }
}

void MinusTrack::writeSilence(MinusIndex from, MinusIndex to) noexcept {
    for (MinusIndex index = std::max(from, to - kFrames); index < to; ++index) {
        std::ranges::fill(samples_.frame(slot(index)), 0.0F);
        click_[slot(index)] = 0;
        origins_[slot(index)].store(Origin::substitute, std::memory_order_release);
    }
}

} // namespace zv::core
