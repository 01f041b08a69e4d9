#pragma once

#include "base/audio/preset_pad.h"

#include <functional>

namespace zv {

/// A state of the preset bar that a screenshot shows.
enum class ZVPresetShot { loaded, changed, armed, armedOff, hold, saved };

/// Puts `pad` into that state and stops its clock there. `edit` moves some effect value.
void applyPresetShot(ZVPresetShot shot, ZVPresetPad& pad, const std::function<void()>& edit);

} // namespace zv
