#include "engine/dsp/speex_resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>

namespace zv::dsp {

void SpeexResampler::Destroyer::operator()(SpeexResamplerState_* state) const noexcept {
    speex_resampler_destroy(state);
}

std::optional<SpeexResampler> SpeexResampler::create(std::size_t channels, std::uint32_t fromRate, std::uint32_t toRate,
                                                     int quality) {
    if (channels == 0 || fromRate == 0 || toRate == 0) return std::nullopt;
    SpeexResampler resampler(channels);
    if (fromRate == toRate) return resampler;
    int error = RESAMPLER_ERR_SUCCESS;
    resampler.state_.reset(
        speex_resampler_init(static_cast<spx_uint32_t>(channels), fromRate, toRate, quality, &error));
    if (!resampler.state_) return std::nullopt;
    return resampler;
}

std::uint32_t SpeexResampler::inputLatency() const noexcept {
    return state_ ? static_cast<std::uint32_t>(speex_resampler_get_input_latency(state_.get())) : 0;
}

SpeexResampler::Progress SpeexResampler::run(std::span<const float> input, std::span<float> output) noexcept {
    auto taken = static_cast<spx_uint32_t>(input.size() / channels_);
    auto made = static_cast<spx_uint32_t>(output.size() / channels_);
    if (!state_) {
        taken = made = std::min(taken, made);
        std::copy_n(input.begin(), taken * channels_, output.begin());
    } else if (speex_resampler_process_interleaved_float(state_.get(), input.data(), &taken, output.data(), &made) !=
               RESAMPLER_ERR_SUCCESS) {
        return {};
    }
    return {taken, made};
}

} // namespace zv::dsp
