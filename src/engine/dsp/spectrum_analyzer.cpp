#include "engine/dsp/spectrum_analyzer.h"

#include "engine/dsp/band_meter.h"
#include "engine/util/clock.h"
#include "engine/util/saturate.h"
#include "os/vector_halves.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace zv {
namespace {

constexpr std::uint32_t kDoubleRate = 88200;
constexpr double kFramesPerSecond = 20;
constexpr double kRiseSeconds = 0.06;
constexpr double kFallSeconds = 0.5;
constexpr double kPauseMs = 5;
constexpr int kReadTries = 1000;

/// False when the mix overtook the copy.
bool copyLatest(const zv_spec& analyzer, std::uint64_t end, std::span<float> out) noexcept {
    const std::uint64_t first = end - out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = analyzer.ring[(first + i) % zv_spec::kRingSamples].load(std::memory_order_relaxed);
    }
    return analyzer.written.load(std::memory_order_acquire) - first <= zv_spec::kRingSamples;
}

void applyBallistics(zv_spec::Measurement& state, const std::array<double, kSpectrumBands>& measuredDb,
                     double elapsedSeconds) noexcept {
    const double rise = state.hasRun ? 1 - std::exp(-elapsedSeconds / kRiseSeconds) : 1;
    const double fall = state.hasRun ? 1 - std::exp(-elapsedSeconds / kFallSeconds) : 1;
    for (std::size_t band = 0; band < kSpectrumBands; ++band) {
        double& level = state.levelsDb[band];
        level = std::lerp(level, measuredDb[band], measuredDb[band] > level ? rise : fall);
    }
}

void publish(zv_spec& analyzer) noexcept {
    SpectrumFrame frame{};
    std::ranges::transform(analyzer.measurement.levelsDb, frame.begin(), [](double levelDb) {
        return saturatingRound<std::uint8_t>(2 * (levelDb - dsp::kSpectrumFloorDb));
    });
    analyzer.published.store(frame);
    analyzer.publishedFrames.fetch_add(1, std::memory_order_release);
}

/// False when the thread is to end.
bool waitUntilOn(zv_spec& analyzer) {
    std::unique_lock lock(analyzer.switchMutex);
    analyzer.switched.wait(lock, [&] { return analyzer.on || analyzer.stopping; });
    return !analyzer.stopping;
}

void zv_spec_thread(zv_spec& analyzer) {
    // Started from whichever thread first switches it on, in the application the main thread, whose upper vector
    // halves the toolkit leaves set: each 128-bit instruction of the transform would wait on them.
    os::clearUpperVectorHalves();
    while (waitUntilOn(analyzer)) {
        ++analyzer.wakeUps;
        zv_spec_step(analyzer);
        zv_sleep_ms(kPauseMs);
    }
}

bool prepare(zv_spec& analyzer, bool withoutThread) noexcept {
    try {
        if (!analyzer.bandMeter)
            analyzer.bandMeter = std::make_unique<dsp::BandMeter>(analyzer.sampleRate, analyzer.transformSize);
        if (!withoutThread && !analyzer.thread.joinable())
            analyzer.thread = std::thread(zv_spec_thread, std::ref(analyzer));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

zv_spec::zv_spec(std::uint32_t rate)
    : sampleRate(rate),
      transformSize(rate < kDoubleRate ? 4096 : 8192),
      hop(saturatingRound<std::uint32_t>(rate / kFramesPerSecond)) {}

zv_spec::~zv_spec() {
    {
        const std::lock_guard lock(switchMutex);
        stopping = true;
    }
    switched.notify_all();
    if (thread.joinable()) thread.join();
}

int zv_spec_set(zv_spec& analyzer, bool on, bool withoutThread) {
    const std::lock_guard lock(analyzer.switchMutex);
    if (on && !prepare(analyzer, withoutThread)) return -1;
    if (on && !analyzer.on) ++analyzer.generation;
    analyzer.on = on;
    analyzer.switched.notify_all();
    return 0;
}

void zv_spec_feed(zv_spec& analyzer, std::span<const float> samples) noexcept {
    if (!analyzer.on.load(std::memory_order_acquire)) return;
    const std::uint64_t first = analyzer.written.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        analyzer.ring[(first + i) % zv_spec::kRingSamples].store(samples[i], std::memory_order_relaxed);
    }
    analyzer.written.store(first + samples.size(), std::memory_order_release);
}

void zv_spec_step(zv_spec& analyzer) noexcept {
    if (!analyzer.on.load(std::memory_order_acquire)) return;
    zv_spec::Measurement& state = analyzer.measurement;
    const std::uint64_t now = analyzer.written.load(std::memory_order_acquire);
    if (const std::uint64_t generation = analyzer.generation; generation != state.generation) {
        state = {.generation = generation, .startedAt = now, .dueFrom = now, .lastStepAt = now};
        return;
    }
    if (now < state.startedAt + analyzer.transformSize || now < state.dueFrom + analyzer.hop) return;

    if (copyLatest(analyzer, now, analyzer.bandMeter->samples())) {
        const double elapsedSeconds = std::min(static_cast<double>(now - state.lastStepAt) / analyzer.sampleRate, 1.0);
        applyBallistics(state, analyzer.bandMeter->measure(), elapsedSeconds);
        publish(analyzer);
        // Only a step that measured makes the levels this switch-on's own: one whose samples were overwritten
        // leaves those of the last switch-on, and a measurement never smooths from the old levels.
        state.hasRun = true;
    }
    state.lastStepAt = now;
    state.dueFrom = now - state.dueFrom > 2 * analyzer.hop ? now : state.dueFrom + analyzer.hop;
}

std::uint64_t zv_spec_get(const zv_spec& analyzer, SpectrumFrame& out) noexcept {
    const std::uint64_t count = analyzer.publishedFrames.load(std::memory_order_acquire);
    const std::optional<SpectrumFrame> frame = analyzer.published.load(kReadTries);
    if (!frame) return 0;
    out = *frame;
    return count;
}

} // namespace zv
