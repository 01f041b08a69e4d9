#pragma once

/// The performer's keyboard actions and their default keys.

#include "base/keys/shortcut_table.h"
#include "session/prefs/talk_key_combo.h"

#include <array>
#include <vector>

namespace zv {

/// In the order in which the settings list them. The names are the ids under which overrides are stored.
enum class ArtistShortcut {
    talk,
    mic,
    talkAlways,
    talkPush,
    click,
    myMix,
    preset1,
    preset2,
    preset3,
    savePreset,
    muteMusic,
    muteVoice,
    muteClick,
    muteTalkback,
    soloMusic,
    soloVoice,
    soloClick,
    soloTalkback,
    openEQ,
    openComp,
    openReverb,
    openDelay,
    closePanel,
    notepad,
    newTab,
    closeTab,
    noteWindow,
    bold,
    italic,
    highlight,
    smallerText,
    largerText,
    exportPDF,
    exportText,
    camera,
    swapVideos,
    selfView,
    videoWindow,
    pasteInvite,
    switchInvite,
    settings,
    leave,
};

namespace ArtistShortcuts {

enum class Group { talk, mix, notepad, video, session };
inline constexpr std::array allGroups{Group::talk, Group::mix, Group::notepad, Group::video, Group::session};

[[nodiscard]] std::vector<ArtistShortcut> allCases();
[[nodiscard]] std::optional<ArtistShortcut> named(const QString& id);
[[nodiscard]] std::optional<Group> groupNamed(const QString& rawValue);

[[nodiscard]] Group group(ArtistShortcut action);
[[nodiscard]] std::optional<ZVKeyCombo> defaultKey(ArtistShortcut action);
/// Whether the key cannot be changed.
[[nodiscard]] bool locked(ArtistShortcut action);

[[nodiscard]] std::vector<ZVShortcutAction> actions();
/// The click goes without a key when the user has given its default to another action.
[[nodiscard]] ZVShortcutTable table(const KeyBindings& overrides);
/// The overrides that keep the talk key of an earlier version.
[[nodiscard]] KeyBindings migrate(const TalkKeyCombo& legacy);

} // namespace ArtistShortcuts

[[nodiscard]] QString rawValue(ArtistShortcut action);
[[nodiscard]] QString rawValue(ArtistShortcuts::Group group);

} // namespace zv
