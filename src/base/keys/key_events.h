#pragma once

#include "base/keys/key_combo.h"

#include <QKeySequence>

#include <optional>

class QKeyEvent;

namespace zv {

/// The physical key and the modifiers of a press or release, not normalised. The keyboard layout plays
/// no part. None for a modifier key and for a key that can carry no shortcut.
[[nodiscard]] std::optional<ZVKeyCombo> keyComboOf(const QKeyEvent& event);

/// What a key press records as a new shortcut, normalised. Escape is never recorded.
[[nodiscard]] std::optional<ZVKeyCombo> shortcutFrom(const QKeyEvent& event);

/// What a press means under a US layout, with its modifiers, when the layout in use gives the key a character that is
/// not Latin (a Russian layout's "Б" where "," is). None where the layout's own meaning is Latin, or no character.
[[nodiscard]] std::optional<QKeySequence> latinMeaningOf(const QKeyEvent& event);

} // namespace zv
