#pragma once

/// The live spectrum of the performer's voice, for the EQ editor: 56 bands from 20 Hz to 20 kHz, 20 times a second.
/// The mix feeds it, a thread of its own measures, and the poll loop reads the result without a lock.

#include "engine/util/seqlock.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace zv {

namespace dsp {
class BandMeter;
}

inline constexpr std::size_t kSpectrumBands = 56;

/// Half decibels above -120 dB.
using SpectrumFrame = std::array<std::uint8_t, kSpectrumBands>;

struct zv_spec {
    static constexpr std::size_t kRingSamples = 32768;

    explicit zv_spec(std::uint32_t sampleRate);
    /// Ends the thread.
    ~zv_spec();

    const std::uint32_t sampleRate;
    const std::uint32_t transformSize;
    const std::uint32_t hop;

    std::array<std::atomic<float>, kRingSamples> ring{};
    std::atomic<std::uint64_t> written{0};

    std::atomic<bool> on{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> generation{0}; ///< Counts the times that it was switched on.
    std::mutex switchMutex;
    std::condition_variable switched;
    std::thread thread;

    /// Belongs to whoever runs the steps. Positions are totals of the ring.
    struct Measurement {
        std::uint64_t generation = 0;
        std::uint64_t startedAt = 0;
        std::uint64_t dueFrom = 0;
        std::uint64_t lastStepAt = 0;
        bool hasRun = false;
        std::array<double, kSpectrumBands> levelsDb{};
    } measurement;
    std::unique_ptr<dsp::BandMeter> bandMeter; ///< Made at the first switch-on.

    std::atomic<std::uint64_t> wakeUps{0};
    std::atomic<std::uint64_t> publishedFrames{0};
    SeqLock<SpectrumFrame> published;
};

/// Returns 0, or -1 and stays off. With `withoutThread` the caller runs `zv_spec_step` itself.
int zv_spec_set(zv_spec& analyzer, bool on, bool withoutThread);

/// Audio thread. Does nothing while the analyzer is off.
void zv_spec_feed(zv_spec& analyzer, std::span<const float> samples) noexcept;

/// Measures and publishes a frame when one is due.
void zv_spec_step(zv_spec& analyzer) noexcept;

/// The number of frames published so far, with the latest in `out`; 0 when it could not be read.
std::uint64_t zv_spec_get(const zv_spec& analyzer, SpectrumFrame& out) noexcept;

} // namespace zv
