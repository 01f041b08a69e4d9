#pragma once

#include "base/keys/key_combo.h"

#include <optional>

class QKeyEvent;

namespace zv {

/// The physical key and the modifiers of a press or release, not normalised. The keyboard layout plays
/// no part. None for a modifier key and for a key that can carry no shortcut.
[[nodiscard]] std::optional<ZVKeyCombo> keyComboOf(const QKeyEvent& event);

/// What a key press records as a new shortcut, normalised. Escape is never recorded.
[[nodiscard]] std::optional<ZVKeyCombo> shortcutFrom(const QKeyEvent& event);

} // namespace zv
