#pragma once

/// The round-trip offset C of each card, as a separate calibration tool has measured and stored it.

#include <cstdint>
#include <string>

namespace zv {

std::string zv_calib_path();

/// Returns 0 with C in frames, or -1 when the file has no entry for this card at this rate. The last entry wins.
int zv_calib_load(const std::string& cardKey, std::uint32_t rate, std::int32_t& compensation);

} // namespace zv
