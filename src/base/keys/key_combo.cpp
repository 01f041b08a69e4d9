#include "base/keys/key_combo.h"

#include "base/keys/key_codes.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

struct ModifierKey {
    std::uint32_t bit;
    Qt::KeyboardModifier flag;
    const char* name;
};

/// In the order in which a combination is written.
constexpr ModifierKey kModifierKeys[] = {
    {ZVKeyCombo::control, Qt::MetaModifier, "Super"},
    {ZVKeyCombo::command, Qt::ControlModifier, "Ctrl"},
    {ZVKeyCombo::option, Qt::AltModifier, "Alt"},
    {ZVKeyCombo::shift, Qt::ShiftModifier, "Shift"},
};

constexpr std::array kSystemKeys{KeyCode::q, KeyCode::h, KeyCode::m, KeyCode::x,
                                 KeyCode::c, KeyCode::v, KeyCode::a, KeyCode::z};

QString keyName(const ZVKeyCombo& combo) {
    if (combo.modifiers & ZVKeyCombo::command) {
        if (combo.keyCode == KeyCode::minus) return "−";
        if (combo.keyCode == KeyCode::equal) return "+";
    }
    const PhysicalKey* key = physicalKey(combo.keyCode);
    return key ? QString(key->name) : '#' + QString::number(combo.keyCode);
}

} // namespace

std::uint32_t ZVKeyCombo::carbonModifiers(Qt::KeyboardModifiers flags) {
    std::uint32_t mask = 0;
    for (const ModifierKey& modifier : kModifierKeys) {
        if (flags.testFlag(modifier.flag)) mask |= modifier.bit;
    }
    return mask;
}

ZVKeyCombo ZVKeyCombo::normalized() const {
    ZVKeyCombo result{keyCode, modifiers & modMask};
    if (!(modifiers & command)) return result;
    if (keyCode == KeyCode::keypadPlus) result.keyCode = KeyCode::equal;
    if (keyCode == KeyCode::keypadMinus) result.keyCode = KeyCode::minus;
    if (result.keyCode == KeyCode::equal) result.modifiers &= ~shift;
    return result;
}

bool ZVKeyCombo::isPlain() const {
    return !(modifiers & (command | option | control));
}

bool ZVKeyCombo::isSystem() const {
    return (modifiers & modMask) == command && std::ranges::count(kSystemKeys, keyCode) > 0;
}

QString ZVKeyCombo::display() const {
    QString text;
    for (const ModifierKey& modifier : kModifierKeys) {
        if (modifiers & modifier.bit) text += QString(modifier.name) + '+';
    }
    return text + keyName(*this);
}

std::optional<QKeyCombination> ZVKeyCombo::menuKey() const {
    const PhysicalKey* key = physicalKey(keyCode);
    if (isPlain() || !key || key->keypad || keyCode == KeyCode::escape) return std::nullopt;

    Qt::KeyboardModifiers flags;
    for (const ModifierKey& modifier : kModifierKeys) flags.setFlag(modifier.flag, modifiers & modifier.bit);
    return QKeyCombination(flags, key->usKey);
}

} // namespace zv
