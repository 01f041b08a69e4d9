#include "standins/producer/backing_track.h"

#include <algorithm>
#include <cmath>

namespace zv::standin {
namespace {

/// Between -128 and 127.
int noiseAt(std::uint64_t position) {
    position = (position ^ (position >> 30)) * 0xBF58476D1CE4E5B9;
    position = (position ^ (position >> 27)) * 0x94D049BB133111EB;
    return static_cast<std::int8_t>(position >> 56);
}

float toneWithNoise(std::uint64_t index, double radiansPerFrame, int noise) {
    constexpr float kFullScale = 1 << 23;
    const long steps = std::lround(0.25 * kFullScale * std::sin(radiansPerFrame * static_cast<double>(index)));
    return static_cast<float>(steps + noise) / kFullScale;
}

} // namespace

StereoSample testSignal(std::uint64_t index) {
    return {toneWithNoise(index, 0.0577, noiseAt(2 * index)), toneWithNoise(index, 0.0863, noiseAt(2 * index + 1))};
}

StereoSample testSong(std::uint64_t place) {
    constexpr std::uint64_t kNoteFrames = 6000;
    const std::uint64_t note = place / kNoteFrames;
    const auto time = static_cast<double>(place % kNoteFrames);
    const double envelope = (0.2 + noiseAt(~note) / 1280.0) * std::exp(-3 * time / kNoteFrames);
    const double bass = std::sin(time * 0.016 * std::exp2(noiseAt(2 * note) / 128.0));
    const double lead = std::sin(time * 0.15 * std::exp2(noiseAt(2 * note + 1) / 85.0));
    const double noise = noiseAt(place) / 256.0;
    return {static_cast<float>(envelope * (bass + noise)), static_cast<float>(envelope * (lead + noise))};
}

std::vector<float> render(const BackingTrack& track, std::uint64_t firstIndex, std::uint64_t frames) {
    std::vector<float> samples;
    samples.reserve(2 * frames);
    for (std::uint64_t offset = 0; offset < frames; ++offset) {
        for (const float sample : track(firstIndex + offset)) samples.push_back(sample);
    }
    return samples;
}

HeardTrack heard(const BackingTrack& track, std::uint64_t firstIndex, std::uint64_t frames, std::uint32_t rate,
                 const zv_rsg& silent, const zv_rsg& unplaced) {
    HeardTrack heard{.samples = render(track, firstIndex, frames)};
    const zv_range whole{firstIndex, firstIndex + frames};
    const std::uint64_t fade = fadeInFrames(rate);
    for (const zv_range& gap : silent.ranges) {
        // Also after a gap that ends before these frames: the fade may reach into them.
        static_cast<void>(zv_rsg_add(heard.unjudged, gap.to, gap.to + fade));
        const zv_range inside = gap.clippedTo(whole);
        if (inside.empty()) continue;
        std::fill(heard.samples.begin() + static_cast<std::ptrdiff_t>(2 * (inside.from - firstIndex)),
                  heard.samples.begin() + static_cast<std::ptrdiff_t>(2 * (inside.to - firstIndex)), 0.0F);
    }
    for (const zv_range& span : unplaced.ranges)
        static_cast<void>(zv_rsg_add(heard.unjudged, span.from, span.to + fade));
    return heard;
}

} // namespace zv::standin
