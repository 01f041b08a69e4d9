#pragma once

#include "base/keys/key_combo.h"
#include "runtime/json.h"

#include <QString>

#include <map>
#include <optional>

namespace zv {

/// The user's override of one action's key. Without a key it switches the action's default off.
struct ZVKeyBinding {
    std::optional<ZVKeyCombo> key;

    bool operator==(const ZVKeyBinding&) const = default;
};

/// Overrides by action id.
using KeyBindings = std::map<QString, ZVKeyBinding>;

/// The stored forms: {"keyCode": 1, "modifiers": 256}, and {"<id>": {"key": <combination>}, "<id>": {}}.
/// Anything malformed fails the whole reading.
[[nodiscard]] Json keyComboToJson(ZVKeyCombo combo);
[[nodiscard]] std::optional<ZVKeyCombo> keyComboFromJson(const Json& stored);
[[nodiscard]] Json keyBindingsToJson(const KeyBindings& bindings);
[[nodiscard]] std::optional<KeyBindings> keyBindingsFromJson(const Json& stored);

} // namespace zv
