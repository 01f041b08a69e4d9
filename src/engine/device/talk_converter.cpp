#include "engine/device/talk_converter.h"

#include "engine/util/saturate.h"

#include <cstdint>

namespace zv {
namespace {

constexpr int kBestQuality = 10;
constexpr std::size_t kRoundingSamples = 16;

} // namespace

std::optional<zv_src> zv_src_new(double fromRate, double toRate) {
    const auto from = saturatingRound<std::uint32_t>(fromRate);
    const auto to = saturatingRound<std::uint32_t>(toRate);
    if (from == 0 || to == 0) return std::nullopt;
    auto resampler = dsp::SpeexResampler::create(1, from, to, kBestQuality);
    if (!resampler) return std::nullopt;
    return zv_src{std::move(*resampler), std::vector<float>(zv_src::kMaxInputSamples * to / from + kRoundingSamples)};
}

std::span<const float> zv_src_run(zv_src& converter, std::span<const float> input) noexcept {
    return std::span(converter.converted).first(converter.resampler.run(input, converter.converted).framesMade);
}

} // namespace zv
