#pragma once

#include "base/keys/shortcut_table.h"

#include <optional>

namespace zv::ZVShortcutRouter {

/// The action that a key press triggers. Plain keys belong to the text while `textInput` is set, and
/// a locked action's key is left to whatever else acts on it.
[[nodiscard]] std::optional<ZVShortcutAction> action(const ZVShortcutTable& table, ZVKeyCombo combo, bool appActive,
                                                     bool textInput, bool suspended);

} // namespace zv::ZVShortcutRouter
