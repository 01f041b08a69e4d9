#include "engine/meters/meter_hub.h"

#include "engine/util/cycle_code.h"
#include "engine/util/directories.h"
#include "os/file_descriptor.h"
#include "os/files.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <utility>

namespace zv {
namespace {

constexpr std::size_t kSharedFileBytes = 4096;
constexpr std::size_t kHistoryEntries = 1024;
constexpr double kFastestPeriodSeconds = 1.0 / 60;
constexpr double kSlowestPeriodSeconds = 1;

constexpr double kPeakSeconds = 0.05;
constexpr double kRmsSeconds = 0.3;
constexpr double kHoldSeconds = 1.5;
constexpr double kClipSeconds = 2;
constexpr float kClipLevel = 0.9885531F; // -0.1 dBFS
constexpr double kSilenceLevel = 1e-6;

/// The windows of a group's history, as the hub gives them to it.
enum Window : std::size_t { peakWindow, rmsWindow, holdWindow, clipWindow };

float decibels(double level) {
    return level > kSilenceLevel ? static_cast<float>(20 * std::log10(level)) : kMeterSilenceDb;
}

std::int64_t microseconds(Ticks time) {
    return static_cast<std::int64_t>(ticksToMicroseconds(time));
}

std::shared_ptr<zv_meter_block> mapBlock(const std::filesystem::path& path) {
    if (path.has_parent_path()) zv_mkdirs(path.parent_path());
    const os::FileDescriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, os::kPublicFileMode));
    if (!file || ftruncate(file.get(), kSharedFileBytes) != 0) return nullptr;
    void* memory = mmap(nullptr, kSharedFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (memory == MAP_FAILED) return nullptr;
    return {new (memory) zv_meter_block, [](zv_meter_block* block) { munmap(block, kSharedFileBytes); }};
}

} // namespace

const std::array<EngineMeterHub::Member, 4> EngineMeterHub::kInputMembers = {
    {{meter_point::input, 0}, {meter_point::input, 1}, {meter_point::take, 0}, {meter_point::take, 1}}};
const std::array<EngineMeterHub::Member, 5> EngineMeterHub::kOutputMembers = {{{meter_point::music, 0},
                                                                               {meter_point::music, 1},
                                                                               {meter_point::voice},
                                                                               {meter_point::click},
                                                                               {meter_point::talk}}};

std::unique_ptr<EngineMeterHub> EngineMeterHub::create(std::uint32_t rate, const std::string& path) {
    auto block = path.empty() ? std::make_shared<zv_meter_block>() : mapBlock(path);
    return std::unique_ptr<EngineMeterHub>(block ? new EngineMeterHub(rate, std::move(block)) : nullptr);
}

EngineMeterHub::EngineMeterHub(std::uint32_t rate, std::shared_ptr<zv_meter_block> block)
    : rate_(rate),
      block_(std::move(block)),
      sources_{Source{MeterGroup(rate), kInputMembers}, Source{MeterGroup(rate), kOutputMembers}} {
    readings_.writerPid = static_cast<std::uint32_t>(getpid());
    for (Source& source : sources_) {
        source.history = MeterHistory(
            {kPeakSeconds * rate_, kRmsSeconds * rate_, kHoldSeconds * rate_, kClipSeconds * rate_}, kHistoryEntries);
    }
    for (const Source& source : sources_) {
        for (const Member& member : source.members) {
            readings_.pointBits |= 1U << member.point;
            readings_.slots[member.point].channels = static_cast<std::uint8_t>(member.channel + 1);
        }
    }
    publishMeters(*block_, readings_);
}

ZV_ROUND_CODE void EngineMeterHub::setGainReduction(float decibels) {
    float& stored = readings_.slots[meter_point::voice].gainReductionDb;
    if (!(decibels >= 0) || decibels == stored) return;
    stored = decibels;
    changed_ = true;
}

ZV_ROUND_CODE void EngineMeterHub::setMuted(bool muted) {
    const std::int32_t state = muted ? 1 : 0;
    changed_ = changed_ || readings_.muted != state;
    readings_.muted = state;
}

ZV_ROUND_CODE void EngineMeterHub::setSpectrum(ByteView bands, Ticks now) {
    if (bands.empty() && readings_.spectrumBands == 0) return;
    bands = bands.first(std::min(bands.size(), kMaxSpectrumBands));
    readings_.spectrum = {};
    std::ranges::copy(bands, readings_.spectrum.begin());
    readings_.spectrumBands = static_cast<std::uint32_t>(bands.size());
    readings_.spectrumTimeUs = bands.empty() ? 0 : microseconds(now);
    changed_ = true;
}

ZV_ROUND_CODE void EngineMeterHub::tick(Ticks now, bool force) {
    for (Source& source : sources_) collect(source);
    const double waitedSeconds = ticksToSeconds(ticksSince(lastPublication_, now));
    if (!force && waitedSeconds < kFastestPeriodSeconds) return;

    for (Source& source : sources_) {
        if (!std::exchange(source.updated, false)) continue;
        measure(source, now);
        changed_ = true;
    }
    if (force || changed_ || waitedSeconds >= kSlowestPeriodSeconds) publish(now);
}

void EngineMeterHub::collect(Source& source) {
    for (MeterGroup::Entry entry; source.group.pop(entry); source.updated = true) source.history.add(entry);
}

ZV_ROUND_CODE void EngineMeterHub::measure(Source& source, Ticks now) {
    const MeterHistory::Lanes peak = source.history.highestPeaks(peakWindow);
    const MeterHistory::Energy rms = source.history.energy(rmsWindow);
    const MeterHistory::Lanes held = source.history.highestPeaks(holdWindow);
    const MeterHistory::Lanes clip = source.history.highestPeaks(clipWindow);

    for (std::size_t member = 0; member < source.members.size(); ++member) {
        const auto [point, channel] = source.members[member];
        MeterReadings::Slot& slot = readings_.slots[point];
        slot.levels.peakDb[channel] = decibels(peak[member]);
        slot.levels.heldDb[channel] = decibels(held[member]);
        slot.levels.rmsDb[channel] = decibels(std::sqrt(rms.squares[member] / static_cast<double>(rms.frames)));
        slot.levels.clip[channel] = clip[member] >= kClipLevel;
        slot.present = true;
        slot.timeUs = microseconds(now);
    }
}

void EngineMeterHub::publish(Ticks now) {
    readings_.timeUs = microseconds(now);
    readings_.droppedEntries = static_cast<std::int64_t>(inputGroup().dropped() + outputGroup().dropped());
    publishMeters(*block_, readings_);
    lastPublication_ = now;
    changed_ = false;
}

} // namespace zv
