#include "base/keys/key_codes.h"
#include "base/keys/key_events.h"
#include "base/keys/shortcut_router.h"
#include "support/qt/spin.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace zv {
namespace {

constexpr ZVKeyCombo withCtrl(std::uint32_t key, std::uint32_t more = 0) {
    return {key, ZVKeyCombo::command | more};
}

constexpr ZVKeyCombo kSave = withCtrl(KeyCode::s);

ZVShortcutTable makeTable(KeyBindings overrides = {}) {
    return ZVShortcutTable({{.id = "a", .defaultKey = kSave},
                            {.id = "b"},
                            {.id = "zoom", .defaultKey = withCtrl(KeyCode::equal)},
                            {.id = "locked", .defaultKey = withCtrl(KeyCode::w), .locked = true},
                            {.id = "global", .scope = ZVShortcutScope::global, .defaultKey = withCtrl(KeyCode::g)}},
                           std::move(overrides));
}

TEST(KeyCombo, IsShownWithTheNamesOnAPcKeyboard) {
    const std::pair<ZVKeyCombo, const char*> cases[] = {
        {{40, 0x1B00}, "Super+Ctrl+Alt+Shift+K"},
        {{24, 0x100}, "Ctrl++"},
        {{27, 0x100}, "Ctrl+−"},
        {{27, 0}, "-"},
        {{96, 0}, "F5"},
        {{49, 0x200}, "Shift+Space"},
        {{200, 0}, "#200"},
    };
    for (const auto& [combo, text] : cases) EXPECT_EQ(combo.display(), text);

    EXPECT_EQ((ZVKeyCombo{122, 0x800}.menuKey()), QKeyCombination(Qt::AltModifier, Qt::Key_F1));
    EXPECT_FALSE((ZVKeyCombo{KeyCode::k, ZVKeyCombo::shift}.menuKey()));
    EXPECT_FALSE(withCtrl(KeyCode::escape).menuKey());
}

TEST(KeyBindings, KeepTheirStoredForm) {
    const Json stored = *parseJson(R"({"a": {}, "b": {"key": {"keyCode": 1, "modifiers": 256}}})");
    const KeyBindings bindings{{"a", {}}, {"b", {kSave}}};
    EXPECT_EQ(keyBindingsToJson(bindings), stored);
    EXPECT_EQ(keyBindingsFromJson(stored), bindings);
    for (const char* bad : {"[]", R"({"a": 1})", R"({"a": {"key": {"keyCode": 1}}})",
                            R"({"a": {"key": {"keyCode": -1, "modifiers": 0}}})"}) {
        EXPECT_FALSE(keyBindingsFromJson(*parseJson(bad))) << bad;
    }
}

TEST(ShortcutTable, NeverGivesAHeldKeyToASecondAction) {
    ZVShortcutTable table = makeTable();
    EXPECT_EQ(table.assign("b", withCtrl(KeyCode::q)), ZVShortcutOwner::system());
    EXPECT_EQ(table.assign("b", withCtrl(KeyCode::keypadPlus)), ZVShortcutOwner::action("zoom"));
    table.replace("b", withCtrl(KeyCode::q));
    table.replace("b", withCtrl(KeyCode::w));
    table.assign("locked", withCtrl(KeyCode::k));
    EXPECT_TRUE(table.isAllDefault());

    table.replace("b", kSave);
    EXPECT_EQ(table.overrides(), (KeyBindings{{"a", {}}, {"b", {kSave}}}));
    EXPECT_EQ(table.reset("a"), ZVShortcutOwner::action("b"));
    EXPECT_FALSE(table.reset("b"));
    EXPECT_FALSE(table.reset("a"));
    EXPECT_TRUE(table.isAllDefault());
}

TEST(ShortcutTable, DropsMeaninglessOverridesAndYieldsADefaultThatIsTaken) {
    const ZVShortcutTable table = makeTable({{"gone", {}}, {"locked", {}}, {"a", {kSave}}, {"b", {kSave}}});
    EXPECT_EQ(table.overrides(), (KeyBindings{{"b", {kSave}}}));
    EXPECT_EQ(table.match(kSave)->id, "a");
    EXPECT_EQ(table.yielding("a").match(kSave)->id, "b");
    EXPECT_EQ(table.yielding("zoom"), table);
}

TEST(ShortcutTable, SearchesPartsOfTitlesAndWholeKeys) {
    const ZVShortcutTable table = makeTable();
    for (const char* query : {" ", "ПРЕС", " ctrl+s "})
        EXPECT_TRUE(table.matches("a", "Сохранить пресет", query)) << query;
    EXPECT_FALSE(table.matches("a", "Сохранить пресет", "ctrl"));
}

TEST(ShortcutRouter, RoutesOnlyUnlockedActionsOfTheActiveApplication) {
    const ZVShortcutTable table = makeTable();
    const auto route = [&](ZVKeyCombo combo, bool active = true, bool suspended = false) {
        return ZVShortcutRouter::action(table, combo, active, true, suspended).value_or(ZVShortcutAction{}).id;
    };
    EXPECT_EQ(route(withCtrl(KeyCode::equal, ZVKeyCombo::shift)), "zoom");
    EXPECT_EQ(route(withCtrl(KeyCode::w)), "");
    EXPECT_EQ(route(withCtrl(KeyCode::g)), "");
    EXPECT_EQ(route(kSave, false), "");
    EXPECT_EQ(route(kSave, true, true), "");
}

TEST(ShortcutRecording, TakesPressesOfAnyKeyButEscapeAndTheModifiers) {
    const auto record = [](QEvent::Type type, int key, Qt::KeyboardModifiers flags) {
        return shortcutFrom(QKeyEvent(type, key, flags));
    };
    EXPECT_EQ(record(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier),
              (ZVKeyCombo{24, 0x100}));
    EXPECT_EQ(record(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier), (ZVKeyCombo{78, 0}));
    EXPECT_FALSE(record(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier));
    EXPECT_FALSE(record(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier));
    EXPECT_FALSE(record(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier));
}

TEST(LatinMeaning, GivesALayoutWithoutLatinLettersTheKeyEquivalentsOfTheKeysPlace) {
    // X11's codes for the places of ",", "Q", "L", "V" and "5" on the number pad.
    constexpr quint32 kComma = 59, kQ = 24, kL = 46, kV = 55, kPad5 = 84;
    const auto meaning = [](int key, Qt::KeyboardModifiers flags, quint32 place, const QString& text) {
        return latinMeaningOf(QKeyEvent(QEvent::KeyPress, key, flags, place, 0, 0, text))
            .value_or(QKeySequence())
            .toString(QKeySequence::PortableText);
    };
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    // A Russian layout's letters.
    EXPECT_EQ(meaning(0x0411, ctrl, kComma, "\u0431"), "Ctrl+,");
    EXPECT_EQ(meaning(0x0419, ctrl, kQ, "\u0439"), "Ctrl+Q");
    EXPECT_EQ(meaning(0x0414, ctrl | shift, kL, "\u0414"), "Ctrl+Shift+L");
    EXPECT_EQ(meaning(0x041C, ctrl | shift, kV, "\u041C"), "Ctrl+Shift+V");
    // Where the layout types Latin, Qt matches by that; a key that types nothing has no other meaning.
    EXPECT_EQ(meaning(Qt::Key_Q, ctrl, kQ, "q"), "");
    EXPECT_EQ(meaning(Qt::Key_Semicolon, ctrl, kComma, ";"), "");
    EXPECT_EQ(meaning(Qt::Key_F5, ctrl, 71, ""), "");
    EXPECT_EQ(meaning(0x0411, Qt::KeypadModifier, kPad5, ""), "");
}

} // namespace
} // namespace zv
