#pragma once

#include "engine/dsp/headphone_mix.h"
#include "support/audio/signals.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zv::test {

/// Each build of the loops that this processor runs: the wide one needs AVX2.
inline std::vector<LoopBuild> eachBuild() {
    if (widestLoopBuild() != LoopBuild::wide) return {LoopBuild::plain};
    return {LoopBuild::plain, LoopBuild::wide};
}

/// A headphone mix with the voice at unity and every effect off, run in blocks as the audio callback runs it.
struct MixRig {
    static constexpr std::size_t kRate = 48000;
    static constexpr std::size_t kBlock = 128;

    struct Heard {
        Samples left;
        Samples right;
    };

    explicit MixRig(LoopBuild build = widestLoopBuild()) {
        zv_pmix_init(mix, kRate, build);
        set({{Param::voice, "0.8"}, {Param::comp, "0"}, {Param::reverb, "0"}});
    }

    using Settings = std::vector<std::pair<Param, std::string>>;
    void set(const Settings& settings) {
        for (const auto& [param, text] : settings) params.publish(param, parsedValue(param, text).value());
    }

    /// The music, when given, is mono and as long as the voice.
    Heard run(std::span<const float> voice, std::span<const float> music = {}) {
        Samples io = music.empty() ? Samples(2 * voice.size()) : interleaved(music, music);
        for (std::size_t first = 0; first < voice.size(); first += kBlock) {
            const std::size_t frames = std::min(kBlock, voice.size() - first);
            zv_pmix_run_st(mix, params, std::span(io).subspan(2 * first, 2 * frames), voice.subspan(first, frames), {},
                           {}, position);
            position += static_cast<std::int64_t>(frames);
        }
        return {sideOf(io, 0), sideOf(io, 1)};
    }

    Heard runImpulse(double seconds) {
        Samples impulse(static_cast<std::size_t>(seconds * kRate));
        impulse[0] = 1;
        return run(impulse);
    }

    /// The gain for a steady tone on the voice, once everything has settled.
    double gainDbAt(double hertz, double amplitude = 0.1) {
        const Samples heard = run(tone(hertz, amplitude, kRate, kRate)).left;
        return decibels(std::abs(toneIn(std::span(heard).last(kRate / 2), hertz, kRate)) / amplitude);
    }

    RealtimeParams params;
    zv_pmix mix;
    std::int64_t position = 0;
};

} // namespace zv::test
