#pragma once

/// A bound sound device and its running stream: open, start, stop, unbind, all on the thread that runs the engine.

#include "engine/device/audio_device.h"
#include "engine/dsp/io_block.h"
#include "engine/util/log.h"
#include "os/audio/audio_stream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

/// Left and right, or first and second; counted from 1, with 0 for none.
using ChannelPair = std::array<int, 2>;

/// A cycle counts as long when it takes more than this share of the audio that it carries.
inline constexpr int kLongCyclePercent = 75;

/// Written by the audio thread, for reports.
struct IoCounters {
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<std::uint64_t> extraChunks{0}; ///< Beyond the first of a cycle.
    std::atomic<std::uint64_t> longCycles{0};
    std::atomic<std::uint64_t> overloads{0}; ///< Times that the graph's clock skipped a cycle.
    std::atomic<std::uint32_t> worstCyclePerMille{0};
    std::atomic<std::uint64_t> foreignRateCycles{0}; ///< Left silent, since another program changed the rate.
};

struct zv_audio {
    static constexpr std::uint32_t kChunkFrames = 8192;

    /// Stops and unbinds.
    ~zv_audio();

    AudioDeviceId device = 0;
    std::string name;
    std::string uid;
    ChannelPair out_ch{};
    ChannelPair in_ch{};
    zv_log* log = nullptr;

    /// Set before the start to take the rate and buffer that others have chosen instead of insisting on ours.
    bool followsGraph = false;
    /// What really ran at the start.
    std::atomic<std::uint32_t> runningRate{0};
    std::atomic<std::uint32_t> runningBufferFrames{0};
    IoCounters counters;

    os::AudioStream::Settings route;
    double outputLeadBuffers = 0; ///< How long the device holds a buffer before it plays.
    IoCallback callback;
    std::vector<float> outputScratch;
    std::vector<float> inputScratch;
    std::unique_ptr<os::AudioStream> stream;
};

/// Binds the device with this UID or name. Returns 0, or -1 with one line in the log.
int zv_audio_open(zv_audio& card, std::string_view device, ChannelPair outputs, ChannelPair inputs, zv_log* log);
void zv_audio_unbind(zv_audio& card);

/// Returns 0 once audio flows at the device's chosen rate, or -1 with one line in the log.
/// The callback gets blocks of up to `kChunkFrames`, the output zeroed; a single input feeds both sides.
/// A device that is unplugged falls silent, and is linked again when it returns.
int zv_audio_start(zv_audio& card, IoCallback callback);
/// After it returns the callback is not running. Safe on a card that never started.
void zv_audio_stop(zv_audio& card);

/// One cycle of the stream, on the audio thread; the callback runs with the upper vector halves clear.
void zv_audio_cycle(zv_audio& card, const os::AudioCycle& cycle) noexcept;

} // namespace zv
