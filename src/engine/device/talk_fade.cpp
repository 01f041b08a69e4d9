#include "engine/device/talk_fade.h"

namespace zv {

bool zv_tkfade_run(zv_tkfade& fade, bool gotAudio, std::span<float, kTalkBlockSamples> block) noexcept {
    const auto progress = [](std::size_t i) { return static_cast<float>(i + 1) / kTalkBlockSamples; };
    if (!gotAudio) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = fade.lastSample * (1 - progress(i));
        if (fade.active) ++fade.ends;
    } else if (!fade.active) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] *= progress(i);
        ++fade.starts;
    }
    fade.lastSample = block.back();
    fade.active = gotAudio;
    return gotAudio;
}

} // namespace zv
