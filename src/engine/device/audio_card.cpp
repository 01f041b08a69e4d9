#include "engine/device/audio_card.h"

#include "engine/device/audio_hardware.h"
#include "engine/util/clock.h"
#include "engine/util/format.h"
#include "engine/util/frame_ring.h"
#include "engine/util/saturate.h"
#include "os/vector_halves.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zv {
namespace {

using os::AudioDirection;

/// Added to the graph's position, so that an input time one buffer before its start is still positive.
constexpr double kTimelineOrigin = 65536;
constexpr double kHighestLoadPerMille = 1'000'000;

/// Returns 0, or the first requested channel that the device lacks.
int mapChannels(const HardwareDevice& device, AudioDirection direction, ChannelPair requested,
                std::vector<os::DeviceChannel>& route) {
    for (const int channel : requested) {
        if (channel == 0) continue;
        const std::optional<os::DeviceChannel> mapped = device.map_ch(direction, channel);
        if (!mapped) return channel;
        route.push_back(*mapped);
    }
    return 0;
}

bool routeChannels(zv_audio& card, const HardwareDevice& device) {
    if (const int missing = mapChannels(device, AudioDirection::output, card.out_ch, card.route.outputs)) {
        zv_logf(card.log, "у «%s» нет выходного канала %d", card.name.c_str(), missing);
        return false;
    }
    if (const int missing = mapChannels(device, AudioDirection::input, card.in_ch, card.route.inputs)) {
        zv_logf(card.log, "у «%s» нет входного канала %d", card.name.c_str(), missing);
        return false;
    }
    return true;
}

void clear(IoCounters& counters) {
    counters.cycles = counters.extraChunks = counters.longCycles = counters.overloads = counters.foreignRateCycles = 0;
    counters.worstCyclePerMille = 0;
}

/// A single input feeds both sides; one that is unplugged gives silence.
std::span<const float> gatherInput(zv_audio& card, const os::AudioCycle& cycle, std::uint32_t first,
                                   std::uint32_t frames) noexcept {
    if (card.in_ch[0] == 0) return {};
    const std::array sides = {cycle.inputs.front(), cycle.inputs.back()};
    for (std::size_t side = 0; side < kStereo; ++side) {
        for (std::size_t i = 0; i < frames; ++i)
            card.inputScratch[i * kStereo + side] = sides[side] ? sides[side][first + i] : 0;
    }
    return std::span(card.inputScratch).first(frames * kStereo);
}

void scatterOutput(const zv_audio& card, const os::AudioCycle& cycle, std::uint32_t first,
                   std::uint32_t frames) noexcept {
    auto nextBuffer = cycle.outputs.begin();
    for (std::size_t side = 0; side < kStereo; ++side) {
        float* buffer = card.out_ch[side] != 0 ? *nextBuffer++ : nullptr;
        if (!buffer) continue;
        for (std::size_t i = 0; i < frames; ++i) buffer[first + i] = card.outputScratch[i * kStereo + side];
    }
}

// The input of a cycle was captured during the buffer before it, and its output plays once the device has played
// what it holds. With both in the time stamps, a calibration is the same for every buffer size.
void runChunk(zv_audio& card, const os::AudioCycle& cycle, std::uint32_t first) noexcept {
    const std::uint32_t frames = std::min(zv_audio::kChunkFrames, cycle.frames - first);
    const double position = kTimelineOrigin + static_cast<double>(cycle.position);
    const double outputOffset = card.outputLeadBuffers * cycle.frames + first;
    const IoBlock block{.hostTime = cycle.hostNanoseconds == 0
                                        ? 0
                                        : cycle.hostNanoseconds + ticksFromSeconds(outputOffset / cycle.sampleRate),
                        .frames = frames,
                        .output = std::span(card.outputScratch).first(cycle.outputs.empty() ? 0 : frames * kStereo),
                        .input = gatherInput(card, cycle, first, frames),
                        .outputTime = position + outputOffset,
                        .inputTime = position - cycle.frames + first};
    std::ranges::fill(block.output, 0.0F);
    card.callback(block);
    scatterOutput(card, cycle, first, frames);
}

void countLoad(IoCounters& counters, Ticks spent, const os::AudioCycle& cycle) noexcept {
    const double share = ticksToSeconds(spent) * cycle.sampleRate / cycle.frames;
    const auto perMille = saturatingCast<std::uint32_t>(std::min(share * 1000, kHighestLoadPerMille));
    if (perMille > counters.worstCyclePerMille) counters.worstCyclePerMille = perMille;
    if (perMille > kLongCyclePercent * 10) ++counters.longCycles;
}

} // namespace

zv_audio::~zv_audio() {
    zv_audio_unbind(*this);
}

int zv_audio_open(zv_audio& card, std::string_view text, ChannelPair outputs, ChannelPair inputs, zv_log* log) {
    zv_audio_unbind(card);
    clear(card.counters);
    card.log = log;
    const std::optional<HardwareDevice> device = AudioHardware::ofProcess().find(text);
    if (!device) {
        zv_logf(log, "устройство «%s» не найдено", std::string(text).c_str());
        return -1;
    }
    card.name = device->description.name;
    card.uid = device->description.uid;
    card.out_ch = outputs;
    card.in_ch = inputs;
    card.route = {};
    if (!routeChannels(card, *device)) return -1;

    card.device = device->id;
    card.outputLeadBuffers = device->description.outputs.latencyBuffers;
    card.outputScratch.assign(zv_audio::kChunkFrames * kStereo, 0);
    card.inputScratch.assign(zv_audio::kChunkFrames * kStereo, 0);
    return 0;
}

void zv_audio_unbind(zv_audio& card) {
    zv_audio_stop(card);
    const AudioDeviceId device = std::exchange(card.device, 0);
    if (device != 0 && !card.followsGraph) AudioHardware::ofProcess().forgetFormat(device);
    card.outputScratch = std::vector<float>();
    card.inputScratch = std::vector<float>();
}

int zv_audio_start(zv_audio& card, IoCallback callback) {
    zv_audio_stop(card);
    const std::optional<HardwareDevice> device = AudioHardware::ofProcess().device(card.device);
    if (!device) {
        zv_logf(card.log, "AudioDeviceCreateIOProcID: ошибка");
        return -1;
    }
    if (!card.followsGraph) {
        card.route.sampleRate = device->description.sampleRate;
        card.route.bufferFrames = device->description.bufferFrames;
    }
    card.callback = std::move(callback);
    card.runningRate = card.route.sampleRate;
    card.stream =
        os::AudioStream::start(card.route, [&card](const os::AudioCycle& cycle) { zv_audio_cycle(card, cycle); });
    if (!card.stream) {
        zv_logf(card.log, "AudioDeviceStart: ошибка (%s)", errnoText(errno).c_str());
        return -1;
    }

    const os::AudioStream::Format format = card.stream->format();
    if (!card.followsGraph && format.sampleRate != card.route.sampleRate) {
        zv_audio_stop(card);
        zv_logf(card.log, "AudioDeviceStart: ошибка (PipeWire держит %u Гц вместо %u)", format.sampleRate,
                card.route.sampleRate);
        return -1;
    }
    card.runningRate = format.sampleRate;
    card.runningBufferFrames = format.bufferFrames;
    return 0;
}

void zv_audio_stop(zv_audio& card) {
    card.stream.reset();
}

void zv_audio_cycle(zv_audio& card, const os::AudioCycle& cycle) noexcept {
    // The audio server's thread is started by its library from ours, with whatever vector state they had; in the
    // application the toolkit's start leaves the upper halves set, and each 128-bit instruction of the mix, the
    // effects and the meters would wait on them.
    os::clearUpperVectorHalves();
    const Ticks began = zv_now();
    if (cycle.frames == 0 || cycle.sampleRate == 0) return;
    // Samples at another rate would spoil the take unnoticed; without cycles the IO watchdog speaks up.
    if (const std::uint32_t rate = card.runningRate; rate != 0 && cycle.sampleRate != rate) {
        ++card.counters.foreignRateCycles;
        return;
    }
    if (cycle.followsGap && card.counters.cycles > 0) ++card.counters.overloads;

    for (std::uint32_t first = 0; first < cycle.frames; first += zv_audio::kChunkFrames) {
        if (first > 0) ++card.counters.extraChunks;
        runChunk(card, cycle, first);
    }
    countLoad(card.counters, zv_now() - began, cycle);
    ++card.counters.cycles;
}

} // namespace zv
