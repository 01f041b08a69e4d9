#include "base/keys/key_events.h"

#include "base/keys/key_codes.h"

#include <QKeyEvent>

#include <algorithm>

namespace zv {
namespace {

/// X11 and Wayland both report a key as the kernel's code plus eight.
constexpr std::uint32_t kScanCodeOffset = 8;

bool isKeyOf(const QKeyEvent& event, const PhysicalKey& key) {
    if (event.nativeScanCode() != 0) return event.nativeScanCode() == key.kernelCode + kScanCodeOffset;
    // On-screen keyboards and assistive tools send no scan code, only the key's meaning.
    return event.key() == key.usKey && event.modifiers().testFlag(Qt::KeypadModifier) == key.keypad;
}

} // namespace

std::optional<ZVKeyCombo> keyComboOf(const QKeyEvent& event) {
    const auto keys = physicalKeys();
    const auto key = std::ranges::find_if(keys, [&](const PhysicalKey& each) { return isKeyOf(event, each); });
    if (key == keys.end()) return std::nullopt;
    return ZVKeyCombo{key->code, ZVKeyCombo::carbonModifiers(event.modifiers())};
}

std::optional<ZVKeyCombo> shortcutFrom(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return std::nullopt;
    const auto combo = keyComboOf(event);
    if (!combo || combo->keyCode == KeyCode::escape) return std::nullopt;
    return combo->normalized();
}

std::optional<QKeySequence> latinMeaningOf(const QKeyEvent& event) {
    // Qt names a key by the character it types: below 0x80 that is Latin or ASCII, from Escape on no character.
    const int meaning = event.key();
    if (meaning < 0x80 || meaning >= Qt::Key_Escape) return std::nullopt;
    const auto combo = keyComboOf(event);
    const PhysicalKey* key = combo ? physicalKey(combo->keyCode) : nullptr;
    if (!key || key->keypad) return std::nullopt;
    constexpr auto kChords = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return QKeySequence(QKeyCombination(event.modifiers() & kChords, key->usKey));
}

} // namespace zv
