#pragma once

/// The published meter readings: 552 bytes that one thread writes and any thread or process reads without a lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv {

inline constexpr float kMeterSilenceDb = -120;
inline constexpr std::size_t kMeterPoints = 10;
inline constexpr std::size_t kMaxSpectrumBands = 64;
/// A reading or a spectrum older than this is stale.
inline constexpr std::int64_t kMeterFreshUs = 500'000;

namespace meter_point {
enum Point : std::size_t { input, take, music, voice, click, talk };
}

struct MeterLevels {
    std::array<float, 2> peakDb{kMeterSilenceDb, kMeterSilenceDb};
    std::array<float, 2> heldDb{kMeterSilenceDb, kMeterSilenceDb};
    std::array<float, 2> rmsDb{kMeterSilenceDb, kMeterSilenceDb};
    std::array<bool, 2> clip{};
};

/// What the block says. Times are microseconds of the engine's clock.
struct MeterReadings {
    struct Slot {
        MeterLevels levels;
        std::uint8_t channels = 1;
        bool present = false;
        float gainReductionDb = 0; ///< Of the compressor, in the voice's slot.
        std::int64_t timeUs = 0;
    };

    std::uint32_t writerPid = 0;
    std::int64_t timeUs = 0;
    std::uint32_t pointBits = 0; ///< The points that are metered at all.
    std::int32_t muted = -1;     ///< -1 while unknown.
    std::int64_t droppedEntries = 0;
    std::array<Slot, kMeterPoints> slots{};
    std::uint32_t spectrumBands = 0;
    std::array<std::uint8_t, kMaxSpectrumBands> spectrum{};
    std::int64_t spectrumTimeUs = 0;

    [[nodiscard]] bool has(std::size_t point) const noexcept { return (pointBits >> point & 1U) != 0; }
    [[nodiscard]] bool isFresh(std::size_t point, std::int64_t nowUs) const noexcept {
        return has(point) && slots[point].present && slots[point].timeUs > nowUs - kMeterFreshUs;
    }
};

/// The bytes themselves, as words, so that a reader that meets the writer has no data race.
struct zv_meter_block {
    static constexpr std::size_t kBytes = 552;

    std::array<std::atomic<std::uint32_t>, kBytes / sizeof(std::uint32_t)> words{};
};

void publishMeters(zv_meter_block& block, const MeterReadings& readings) noexcept;

/// Nothing when the block is of another format or stays in the middle of a write.
std::optional<MeterReadings> readMeters(const zv_meter_block& block) noexcept;

} // namespace zv
