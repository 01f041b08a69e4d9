#include "engine/session/core/minus_track.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <cstring>

namespace zv::core {

bool MinusTrack::allocate() {
    click_.assign(kFrames, 0);
    origins_ = std::vector<std::atomic<Origin>>(kFrames);
    return zv_fring_alloc(samples_, kFrames) == 0;
}

ZV_SESSION_ROUND_CODE void MinusTrack::write(const zv_audio_msg& block, MinusIndex from, MinusIndex to,
                                             Origin origin) noexcept {
    if (to <= from) return;
    const auto frames = static_cast<std::uint64_t>(to - from);
    const std::uint64_t skipped = static_cast<std::uint64_t>(from) - block.index;
    // Frames that the block lacks keep what the slot held; clicks that it lacks are silence.
    const auto present = [&](std::size_t have) { return skipped <= have ? std::min(frames, have - skipped) : 0; };
    const std::uint64_t samples = present(block.pcm.size() / kBytesPerAudioFrame);
    const std::uint64_t clicks = present(block.click.size() / kBytesPerClickSample);

    // The ring wraps at most once within a block; each stretch goes as one copy.
    for (std::uint64_t done = 0; done < frames;) {
        const std::size_t first = slot(from + static_cast<MinusIndex>(done));
        const std::uint64_t count = std::min<std::uint64_t>(frames - done, kFrames - first);
        const std::uint64_t copied = done < samples ? std::min(count, samples - done) : 0;
        if (copied > 0) {
            std::memcpy(samples_.frame(first).data(), block.pcm.data() + (skipped + done) * kBytesPerAudioFrame,
                        copied * kBytesPerAudioFrame);
        }
        const std::uint64_t clicked = done < clicks ? std::min(count, clicks - done) : 0;
        std::int16_t* click = click_.data() + first;
        if (clicked > 0) {
            std::memcpy(click, block.click.data() + (skipped + done) * kBytesPerClickSample,
                        clicked * kBytesPerClickSample);
        }
        std::fill(click + clicked, click + count, std::int16_t{0});
        // Each origin is published after the samples and clicks of the whole stretch.
        for (std::uint64_t i = 0; i < count; ++i) origins_[first + i].store(origin, std::memory_order_release);
        done += count;
    }
}

ZV_SESSION_ROUND_CODE void MinusTrack::writeSilence(MinusIndex from, MinusIndex to) noexcept {
    if (to <= from) return;
    for (MinusIndex index = std::max(from, to - kFrames); index < to; ++index) {
        std::ranges::fill(samples_.frame(slot(index)), 0.0F);
        click_[slot(index)] = 0;
        origins_[slot(index)].store(Origin::silence, std::memory_order_release);
    }
    if (to > silenceEnd_.load(std::memory_order_relaxed)) silenceEnd_.store(to, std::memory_order_release);
}

} // namespace zv::core
