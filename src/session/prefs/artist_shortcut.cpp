#include "session/prefs/artist_shortcut.h"

#include "base/keys/key_codes.h"
#include "base/notes/enum_words.h"
#include "runtime/raw_values.h"

namespace zv {
namespace {

using ArtistShortcuts::Group;

constexpr auto kCommand = ZVKeyCombo::command;
constexpr auto kShift = ZVKeyCombo::shift;
constexpr auto kOption = ZVKeyCombo::option;

constexpr EnumWords<Group, 5> kGroupWords{{"talk", "mix", "notepad", "video", "session"}};

struct ShortcutRow {
    const char* id;
    Group group;
    std::optional<ZVKeyCombo> key = {};
};

/// In the order of `ArtistShortcut`.
constexpr ShortcutRow kRows[] = {
    {"talk", Group::talk, ZVKeyCombo{KeyCode::tab}},
    {"mic", Group::talk, ZVKeyCombo{KeyCode::a}},
    {"talkAlways", Group::talk, ZVKeyCombo{KeyCode::digit1, kOption}},
    {"talkPush", Group::talk, ZVKeyCombo{KeyCode::digit2, kOption}},
    {"click", Group::talk, ZVKeyCombo{KeyCode::k}},
    {"myMix", Group::mix, ZVKeyCombo{KeyCode::q}},
    {"preset1", Group::mix, ZVKeyCombo{KeyCode::digit1}},
    {"preset2", Group::mix, ZVKeyCombo{KeyCode::digit2}},
    {"preset3", Group::mix, ZVKeyCombo{KeyCode::digit3}},
    {"savePreset", Group::mix, ZVKeyCombo{KeyCode::s, kCommand}},
    {"muteMusic", Group::mix},
    {"muteVoice", Group::mix},
    {"muteClick", Group::mix},
    {"muteTalkback", Group::mix},
    {"soloMusic", Group::mix},
    {"soloVoice", Group::mix},
    {"soloClick", Group::mix},
    {"soloTalkback", Group::mix},
    {"openEQ", Group::mix},
    {"openComp", Group::mix},
    {"openReverb", Group::mix},
    {"openDelay", Group::mix},
    {"closePanel", Group::mix, ZVKeyCombo{KeyCode::escape}},
    {"notepad", Group::notepad, ZVKeyCombo{KeyCode::e}},
    {"newTab", Group::notepad, ZVKeyCombo{KeyCode::t, kCommand}},
    {"closeTab", Group::notepad, ZVKeyCombo{KeyCode::w, kCommand}},
    {"noteWindow", Group::notepad, ZVKeyCombo{KeyCode::n, kOption | kCommand}},
    {"bold", Group::notepad, ZVKeyCombo{KeyCode::b, kCommand}},
    {"italic", Group::notepad, ZVKeyCombo{KeyCode::i, kCommand}},
    {"highlight", Group::notepad, ZVKeyCombo{KeyCode::e, kCommand}},
    {"smallerText", Group::notepad, ZVKeyCombo{KeyCode::minus, kCommand}},
    {"largerText", Group::notepad, ZVKeyCombo{KeyCode::equal, kCommand}},
    {"exportPDF", Group::notepad, ZVKeyCombo{KeyCode::p, kShift | kCommand}},
    {"exportText", Group::notepad, ZVKeyCombo{KeyCode::s, kShift | kCommand}},
    {"camera", Group::video, ZVKeyCombo{KeyCode::v}},
    {"swapVideos", Group::video, ZVKeyCombo{KeyCode::x}},
    {"selfView", Group::video, ZVKeyCombo{KeyCode::s}},
    {"videoWindow", Group::video, ZVKeyCombo{KeyCode::v, kShift | kCommand}},
    {"pasteInvite", Group::session, ZVKeyCombo{KeyCode::l, kShift | kCommand}},
    {"switchInvite", Group::session},
    {"settings", Group::session, ZVKeyCombo{KeyCode::comma, kCommand}},
    {"leave", Group::session, ZVKeyCombo{KeyCode::e, kShift | kCommand}},
};
static_assert(std::size(kRows) == static_cast<std::size_t>(ArtistShortcut::leave) + 1);

const ShortcutRow& rowOf(ArtistShortcut action) {
    return kRows[static_cast<std::size_t>(action)];
}

} // namespace

QString rawValue(ArtistShortcut action) {
    return rowOf(action).id;
}

QString rawValue(Group group) {
    return kGroupWords.word(group);
}

namespace ArtistShortcuts {

std::vector<ArtistShortcut> allCases() {
    std::vector<ArtistShortcut> all;
    all.reserve(std::size(kRows));
    for (std::size_t index = 0; index < std::size(kRows); ++index) all.push_back(static_cast<ArtistShortcut>(index));
    return all;
}

std::optional<ArtistShortcut> named(const QString& id) {
    return caseNamed(id, allCases());
}

std::optional<Group> groupNamed(const QString& text) {
    return kGroupWords.parse(text);
}

Group group(ArtistShortcut action) {
    return rowOf(action).group;
}

std::optional<ZVKeyCombo> defaultKey(ArtistShortcut action) {
    return rowOf(action).key;
}

bool locked(ArtistShortcut action) {
    return action == ArtistShortcut::closePanel || action == ArtistShortcut::settings;
}

std::vector<ZVShortcutAction> actions() {
    std::vector<ZVShortcutAction> list;
    for (const ArtistShortcut action : allCases()) {
        list.push_back(
            {rawValue(action), rawValue(group(action)), ZVShortcutScope::app, defaultKey(action), locked(action)});
    }
    return list;
}

ZVShortcutTable table(const KeyBindings& overrides) {
    return ZVShortcutTable(actions(), overrides).yielding(rawValue(ArtistShortcut::click));
}

KeyBindings migrate(const TalkKeyCombo& legacy) {
    if (legacy.combo() == TalkKeyCombo::space().combo()) return {}; // never chosen, so it follows the new default
    ZVShortcutTable migrated = table({});
    migrated.replace(rawValue(ArtistShortcut::talk), legacy.combo());
    return migrated.overrides();
}

} // namespace ArtistShortcuts
} // namespace zv
