#include "session/prefs/talk_key_combo.h"

#include "base/keys/key_codes.h"

#include <utility>

namespace zv {

TalkKeyCombo TalkKeyCombo::space() {
    return {KeyCode::space, 0, " "};
}

ZVKeyCombo TalkKeyCombo::combo() const {
    ZVKeyCombo converted{keyCode};
    if (modifiers & shift) converted.modifiers |= ZVKeyCombo::shift;
    if (modifiers & control) converted.modifiers |= ZVKeyCombo::control;
    if (modifiers & option) converted.modifiers |= ZVKeyCombo::option;
    if (modifiers & command) converted.modifiers |= ZVKeyCombo::command;
    return converted;
}

Json TalkKeyCombo::toJson() const {
    return {{"keyCode", keyCode}, {"modifiers", modifiers}, {"label", label}};
}

std::optional<TalkKeyCombo> TalkKeyCombo::fromJson(const Json& stored) {
    const auto code = jsonInteger(stored, "keyCode");
    const auto flags = jsonInteger(stored, "modifiers");
    const auto text = jsonText(stored, "label");
    if (!code || !std::in_range<std::uint16_t>(*code) || !flags || *flags < 0 || !text) return std::nullopt;

    TalkKeyCombo key(static_cast<std::uint16_t>(*code), 0, *text);
    key.modifiers = static_cast<std::uint64_t>(*flags);
    return key;
}

} // namespace zv
