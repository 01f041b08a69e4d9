#pragma once

#include "engine/dsp/speex_resampler.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zv {

/// A mono rate converter between the talk's 48 kHz and a device, with room for whatever one run can make.
struct zv_src {
    static constexpr std::size_t kMaxInputSamples = 1024;

    dsp::SpeexResampler resampler;
    std::vector<float> converted;
};

[[nodiscard]] std::optional<zv_src> zv_src_new(double fromRate, double toRate);

/// Converts up to `kMaxInputSamples`. The result is valid until the next run.
[[nodiscard]] std::span<const float> zv_src_run(zv_src& converter, std::span<const float> input) noexcept;

} // namespace zv
