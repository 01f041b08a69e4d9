#pragma once

#include <Qt>

#include <cstdint>
#include <span>

/// Codes of physical keys as shortcuts store them, named for what a US keyboard prints on each.
namespace zv::KeyCode {

inline constexpr std::uint32_t a = 0, b = 11, c = 8, d = 2, e = 14, f = 3, g = 5, h = 4, i = 34, j = 38, k = 40, l = 37,
                               m = 46, n = 45, o = 31, p = 35, q = 12, r = 15, s = 1, t = 17, u = 32, v = 9, w = 13,
                               x = 7, y = 16, z = 6;

inline constexpr std::uint32_t digit0 = 29, digit1 = 18, digit2 = 19, digit3 = 20, digit4 = 21, digit5 = 23,
                               digit6 = 22, digit7 = 26, digit8 = 28, digit9 = 25;

inline constexpr std::uint32_t space = 49, enter = 36, tab = 48, backspace = 51, escape = 53, left = 123, right = 124,
                               up = 126, down = 125;

inline constexpr std::uint32_t grave = 50, section = 10, minus = 27, equal = 24, comma = 43, period = 47, slash = 44,
                               semicolon = 41, quote = 39, leftBracket = 33, rightBracket = 30, backslash = 42;

inline constexpr std::uint32_t keypadPlus = 69, keypadMinus = 78, keypadEnter = 76;

} // namespace zv::KeyCode

namespace zv {

/// One key of the keyboard under each of its names.
struct PhysicalKey {
    std::uint32_t code;
    std::uint32_t kernelCode; ///< the input layer's code, which no layout changes
    Qt::Key usKey;            ///< what Qt calls it under a US layout
    const char* name;
    bool keypad = false;
};

/// Every key that can carry a shortcut. The modifier keys are not among them.
[[nodiscard]] std::span<const PhysicalKey> physicalKeys();

/// Null for a code that no key has.
[[nodiscard]] const PhysicalKey* physicalKey(std::uint32_t code);

} // namespace zv
