#include "base/keys/key_codes.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace zv {
namespace {

constexpr PhysicalKey kKeys[] = {
    {KeyCode::a, KEY_A, Qt::Key_A, "A"},
    {KeyCode::b, KEY_B, Qt::Key_B, "B"},
    {KeyCode::c, KEY_C, Qt::Key_C, "C"},
    {KeyCode::d, KEY_D, Qt::Key_D, "D"},
    {KeyCode::e, KEY_E, Qt::Key_E, "E"},
    {KeyCode::f, KEY_F, Qt::Key_F, "F"},
    {KeyCode::g, KEY_G, Qt::Key_G, "G"},
    {KeyCode::h, KEY_H, Qt::Key_H, "H"},
    {KeyCode::i, KEY_I, Qt::Key_I, "I"},
    {KeyCode::j, KEY_J, Qt::Key_J, "J"},
    {KeyCode::k, KEY_K, Qt::Key_K, "K"},
    {KeyCode::l, KEY_L, Qt::Key_L, "L"},
    {KeyCode::m, KEY_M, Qt::Key_M, "M"},
    {KeyCode::n, KEY_N, Qt::Key_N, "N"},
    {KeyCode::o, KEY_O, Qt::Key_O, "O"},
    {KeyCode::p, KEY_P, Qt::Key_P, "P"},
    {KeyCode::q, KEY_Q, Qt::Key_Q, "Q"},
    {KeyCode::r, KEY_R, Qt::Key_R, "R"},
    {KeyCode::s, KEY_S, Qt::Key_S, "S"},
    {KeyCode::t, KEY_T, Qt::Key_T, "T"},
    {KeyCode::u, KEY_U, Qt::Key_U, "U"},
    {KeyCode::v, KEY_V, Qt::Key_V, "V"},
    {KeyCode::w, KEY_W, Qt::Key_W, "W"},
    {KeyCode::x, KEY_X, Qt::Key_X, "X"},
    {KeyCode::y, KEY_Y, Qt::Key_Y, "Y"},
    {KeyCode::z, KEY_Z, Qt::Key_Z, "Z"},
    {KeyCode::digit0, KEY_0, Qt::Key_0, "0"},
    {KeyCode::digit1, KEY_1, Qt::Key_1, "1"},
    {KeyCode::digit2, KEY_2, Qt::Key_2, "2"},
    {KeyCode::digit3, KEY_3, Qt::Key_3, "3"},
    {KeyCode::digit4, KEY_4, Qt::Key_4, "4"},
    {KeyCode::digit5, KEY_5, Qt::Key_5, "5"},
    {KeyCode::digit6, KEY_6, Qt::Key_6, "6"},
    {KeyCode::digit7, KEY_7, Qt::Key_7, "7"},
    {KeyCode::digit8, KEY_8, Qt::Key_8, "8"},
    {KeyCode::digit9, KEY_9, Qt::Key_9, "9"},
    {KeyCode::space, KEY_SPACE, Qt::Key_Space, "Space"},
    {KeyCode::enter, KEY_ENTER, Qt::Key_Return, "Enter"},
    {KeyCode::tab, KEY_TAB, Qt::Key_Tab, "Tab"},
    {KeyCode::backspace, KEY_BACKSPACE, Qt::Key_Backspace, "Backspace"},
    {KeyCode::escape, KEY_ESC, Qt::Key_Escape, "Esc"},
    {KeyCode::left, KEY_LEFT, Qt::Key_Left, "←"},
    {KeyCode::right, KEY_RIGHT, Qt::Key_Right, "→"},
    {KeyCode::up, KEY_UP, Qt::Key_Up, "↑"},
    {KeyCode::down, KEY_DOWN, Qt::Key_Down, "↓"},
    {KeyCode::grave, KEY_GRAVE, Qt::Key_QuoteLeft, "`"},
    {KeyCode::section, KEY_102ND, Qt::Key_section, "§"},
    {KeyCode::minus, KEY_MINUS, Qt::Key_Minus, "-"},
    {KeyCode::equal, KEY_EQUAL, Qt::Key_Equal, "="},
    {KeyCode::comma, KEY_COMMA, Qt::Key_Comma, ","},
    {KeyCode::period, KEY_DOT, Qt::Key_Period, "."},
    {KeyCode::slash, KEY_SLASH, Qt::Key_Slash, "/"},
    {KeyCode::semicolon, KEY_SEMICOLON, Qt::Key_Semicolon, ";"},
    {KeyCode::quote, KEY_APOSTROPHE, Qt::Key_Apostrophe, "'"},
    {KeyCode::leftBracket, KEY_LEFTBRACE, Qt::Key_BracketLeft, "["},
    {KeyCode::rightBracket, KEY_RIGHTBRACE, Qt::Key_BracketRight, "]"},
    {KeyCode::backslash, KEY_BACKSLASH, Qt::Key_Backslash, "\\"},
    {122, KEY_F1, Qt::Key_F1, "F1"},
    {120, KEY_F2, Qt::Key_F2, "F2"},
    {99, KEY_F3, Qt::Key_F3, "F3"},
    {118, KEY_F4, Qt::Key_F4, "F4"},
    {96, KEY_F5, Qt::Key_F5, "F5"},
    {97, KEY_F6, Qt::Key_F6, "F6"},
    {98, KEY_F7, Qt::Key_F7, "F7"},
    {100, KEY_F8, Qt::Key_F8, "F8"},
    {101, KEY_F9, Qt::Key_F9, "F9"},
    {109, KEY_F10, Qt::Key_F10, "F10"},
    {103, KEY_F11, Qt::Key_F11, "F11"},
    {111, KEY_F12, Qt::Key_F12, "F12"},
    {105, KEY_F13, Qt::Key_F13, "F13"},
    {107, KEY_F14, Qt::Key_F14, "F14"},
    {113, KEY_F15, Qt::Key_F15, "F15"},
    {106, KEY_F16, Qt::Key_F16, "F16"},
    {64, KEY_F17, Qt::Key_F17, "F17"},
    {79, KEY_F18, Qt::Key_F18, "F18"},
    {80, KEY_F19, Qt::Key_F19, "F19"},
    {90, KEY_F20, Qt::Key_F20, "F20"},
    {117, KEY_DELETE, Qt::Key_Delete, "Del"},
    {114, KEY_INSERT, Qt::Key_Insert, "Ins"},
    {115, KEY_HOME, Qt::Key_Home, "Home"},
    {119, KEY_END, Qt::Key_End, "End"},
    {116, KEY_PAGEUP, Qt::Key_PageUp, "PgUp"},
    {121, KEY_PAGEDOWN, Qt::Key_PageDown, "PgDn"},
    {KeyCode::keypadPlus, KEY_KPPLUS, Qt::Key_Plus, "Num +", true},
    {KeyCode::keypadMinus, KEY_KPMINUS, Qt::Key_Minus, "Num -", true},
    {67, KEY_KPASTERISK, Qt::Key_Asterisk, "Num *", true},
    {75, KEY_KPSLASH, Qt::Key_Slash, "Num /", true},
    {65, KEY_KPDOT, Qt::Key_Period, "Num .", true},
    {81, KEY_KPEQUAL, Qt::Key_Equal, "Num =", true},
    {KeyCode::keypadEnter, KEY_KPENTER, Qt::Key_Enter, "Num Enter", true},
    {82, KEY_KP0, Qt::Key_0, "Num 0", true},
    {83, KEY_KP1, Qt::Key_1, "Num 1", true},
    {84, KEY_KP2, Qt::Key_2, "Num 2", true},
    {85, KEY_KP3, Qt::Key_3, "Num 3", true},
    {86, KEY_KP4, Qt::Key_4, "Num 4", true},
    {87, KEY_KP5, Qt::Key_5, "Num 5", true},
    {88, KEY_KP6, Qt::Key_6, "Num 6", true},
    {89, KEY_KP7, Qt::Key_7, "Num 7", true},
    {91, KEY_KP8, Qt::Key_8, "Num 8", true},
    {92, KEY_KP9, Qt::Key_9, "Num 9", true},
};

} // namespace

std::span<const PhysicalKey> physicalKeys() {
    return kKeys;
}

const PhysicalKey* physicalKey(std::uint32_t code) {
    const auto* key = std::ranges::find(kKeys, code, &PhysicalKey::code);
    return key == std::end(kKeys) ? nullptr : key;
}

} // namespace zv
