#pragma once

#include <QKeyCombination>
#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

/// A physical key with its modifiers. Codes and masks are those that are stored and synchronised
/// between machines (key_codes.h names them); key_events.h makes them from Qt's events.
struct ZVKeyCombo {
    static constexpr std::uint32_t command = 0x100; ///< the Ctrl key
    static constexpr std::uint32_t shift = 0x200;
    static constexpr std::uint32_t option = 0x800;   ///< the Alt key
    static constexpr std::uint32_t control = 0x1000; ///< the Super key
    static constexpr std::uint32_t modMask = command | shift | option | control;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    /// The mask of an event's modifiers; the keypad and layout-group flags are ignored.
    [[nodiscard]] static std::uint32_t carbonModifiers(Qt::KeyboardModifiers flags);

    /// The form in which combinations are compared: with Command, every way to type plus or minus is one key.
    [[nodiscard]] ZVKeyCombo normalized() const;

    /// No modifier but Shift, so a text field would type it.
    [[nodiscard]] bool isPlain() const;

    /// Quit, hide, minimise, cut, copy, paste, select all or undo: never given to an action.
    [[nodiscard]] bool isSystem() const;

    /// As people read it: "Ctrl+Shift+K".
    [[nodiscard]] QString display() const;

    /// The shortcut of a menu item; none for a plain combination and for a key that menus cannot take.
    [[nodiscard]] std::optional<QKeyCombination> menuKey() const;

    /// Compares as stored, not in the normalised form.
    auto operator<=>(const ZVKeyCombo&) const = default;
};

} // namespace zv
