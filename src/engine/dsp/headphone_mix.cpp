#include "engine/dsp/headphone_mix.h"

#include "engine/dsp/mix/mix_chain.h"
#include "engine/util/cycle_code.h"

#include <mutex>
#include <new>

namespace zv {
namespace {

constexpr std::uint32_t kDefaultRate = 48000;

} // namespace

zv_pmix::zv_pmix() = default;
zv_pmix::~zv_pmix() = default;

int zv_pmix_init(zv_pmix& mix, std::uint32_t sampleRate, LoopBuild build) noexcept {
    mix.sampleRate = sampleRate != 0 ? sampleRate : kDefaultRate;
    try {
        mix.analyzer = std::make_unique<zv_spec>(mix.sampleRate);
        mix.chain = std::make_unique<dsp::MixChain>(mix, build);
        return 0;
    } catch (const std::bad_alloc&) {
        zv_pmix_free(mix);
        return -1;
    }
}

void zv_pmix_free(zv_pmix& mix) noexcept {
    mix.chain.reset();
    mix.analyzer.reset();
}

ZV_CYCLE_CODE std::uint32_t zv_pmix_run_st(zv_pmix& mix, const RealtimeParams& params, std::span<float> io,
                                           std::span<const float> voice1, std::span<const float> voice2,
                                           std::span<const float> externalClick, std::int64_t position) noexcept {
    if (io.empty()) return 0;
    mix.chain->run(params, {voice1, voice2, externalClick, position}, io);
    return mix.outputPeakMillionths.load(std::memory_order_relaxed);
}

ZV_CYCLE_CODE std::uint32_t zv_pmix_run_frames(zv_pmix& mix, const RealtimeParams& params, std::span<float> io,
                                               std::span<const float> voiceFrames, bool monoVoice,
                                               std::span<const float> externalClick, std::int64_t position) noexcept {
    if (io.empty()) return 0;
    const dsp::MixChain::Sources sources{
        .externalClick = externalClick, .position = position, .voiceFrames = voiceFrames, .monoVoice = monoVoice};
    mix.chain->run(params, sources, io);
    return mix.outputPeakMillionths.load(std::memory_order_relaxed);
}

void zv_pmix_grid(zv_pmix& mix, std::int64_t anchor, std::int64_t period, std::int64_t beat, bool valid) noexcept {
    mix.chain->setTempoGrid({anchor, period, beat, valid});
}

void zv_pmix_click(zv_pmix& mix, std::int64_t anchor, std::int64_t period, std::int64_t beat, bool running,
                   bool present) noexcept {
    mix.chain->setClickRecord(present ? std::optional(dsp::BeatGrid{anchor, period, beat, running}) : std::nullopt);
}

std::uint32_t zv_pmix_talk_fill(const zv_pmix& mix) noexcept {
    return static_cast<std::uint32_t>(mix.talkRing.fill());
}

std::uint32_t zv_pmix_talk_write(zv_pmix& mix, std::span<const float> samples) noexcept {
    return static_cast<std::uint32_t>(mix.talkRing.write(samples));
}

ZV_ROUND_CODE float zv_pmix_gr_db(const zv_pmix& mix) noexcept {
    return mix.gainReductionDb.load(std::memory_order_relaxed);
}

int zv_pmix_spec(zv_pmix& mix, bool on) {
    if (!mix.analyzer) return -1;
    const int result = zv_spec_set(*mix.analyzer, on, false);
    // Under the analyzer's lock, so that of two threads that switch it at once, the one that copies last copies the
    // switch as the last of them left it: a copy that stayed off while the analyzer is on would lose the voice.
    const std::lock_guard lock(mix.analyzer->switchMutex);
    mix.feedsAnalyzer.store(mix.analyzer->on.load(std::memory_order_acquire), std::memory_order_release);
    return result;
}

ZV_ROUND_CODE bool zv_pmix_spec_is_on(const zv_pmix& mix) noexcept {
    return mix.analyzer && mix.analyzer->on.load(std::memory_order_acquire);
}

std::uint64_t zv_pmix_spec_get(const zv_pmix& mix, SpectrumFrame& out) noexcept {
    return mix.analyzer ? zv_spec_get(*mix.analyzer, out) : 0;
}

} // namespace zv
