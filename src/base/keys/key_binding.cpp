#include "base/keys/key_binding.h"

#include <utility>

namespace zv {
namespace {

std::optional<std::uint32_t> unsignedMember(const Json& object, std::string_view key) {
    const auto value = jsonInteger(object, key);
    if (!value || !std::in_range<std::uint32_t>(*value)) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

} // namespace

Json keyComboToJson(ZVKeyCombo combo) {
    return {{"keyCode", combo.keyCode}, {"modifiers", combo.modifiers}};
}

std::optional<ZVKeyCombo> keyComboFromJson(const Json& stored) {
    const auto keyCode = unsignedMember(stored, "keyCode");
    const auto modifiers = unsignedMember(stored, "modifiers");
    if (!keyCode || !modifiers) return std::nullopt;
    return ZVKeyCombo{*keyCode, *modifiers};
}

Json keyBindingsToJson(const KeyBindings& bindings) {
    Json stored = Json::object();
    for (const auto& [id, binding] : bindings) {
        Json& entry = stored[id.toStdString()] = Json::object();
        if (binding.key) entry["key"] = keyComboToJson(*binding.key);
    }
    return stored;
}

std::optional<KeyBindings> keyBindingsFromJson(const Json& stored) {
    if (!stored.is_object()) return std::nullopt;
    KeyBindings bindings;
    for (const auto& entry : stored.items()) {
        const Json& storedKey = jsonMember(entry.value(), "key");
        const auto key = keyComboFromJson(storedKey);
        if (!entry.value().is_object() || (!key && !storedKey.is_null())) return std::nullopt;
        bindings[fromUtf8(entry.key())] = {key};
    }
    return bindings;
}

} // namespace zv
