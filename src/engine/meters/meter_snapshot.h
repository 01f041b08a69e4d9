#pragma once

/// The application's copy of the meters, aged to the moment at which it is taken. Any thread.

#include "engine/meters/meter_block.h"

#include <array>
#include <cstdint>

namespace zv {

enum class zv_input_state { noData, quiet, good, hot };

struct zv_meter_snap {
    struct Point {
        bool present = false;
        bool stale = false; ///< Older than half a second; its levels then fall by 24 dB a second.
        int channels = 0;
        float ageSeconds = 0;
        MeterLevels levels;
    };

    int format = 1;
    std::array<Point, kMeterPoints> points{}; ///< By `meter_point`.
    zv_input_state inputState = zv_input_state::noData;
    int muted = -1; ///< -1 while unknown.
    std::int64_t droppedEntries = 0;
    int spectrumBands = 0;
    float spectrumAgeSeconds = 0;
    std::array<std::uint8_t, kMaxSpectrumBands> spectrum{};
    float gainReductionDb = 0;
};

void zv_meter_snap_clear(zv_meter_snap& snapshot) noexcept;

/// Adds what the block holds to a cleared snapshot. Returns 0, or -1 without a readable block.
int zv_meter_snapshot(const zv_meter_block* block, zv_meter_snap& snapshot) noexcept;
int zv_meter_snapshot_at(const zv_meter_block* block, std::int64_t nowUs, zv_meter_snap& snapshot) noexcept;

} // namespace zv
