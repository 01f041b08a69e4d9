#include "ui/kit/settings/shortcuts_view.h"
#include "ui/screens/settings/artist_settings_view.h"

namespace zv {
namespace {

constexpr SK kTitleKeys[] = {
    SK::ks_talk,       SK::ks_mic,           SK::ks_talk_always,  SK::ks_talk_push,
    SK::ks_click,      SK::ks_my_mix,        SK::ks_preset1,      SK::ks_preset2,
    SK::ks_preset3,    SK::ks_save_preset,   SK::ks_mute_music,   SK::ks_mute_voice,
    SK::ks_mute_click, SK::ks_mute_talkback, SK::ks_solo_music,   SK::ks_solo_voice,
    SK::ks_solo_click, SK::ks_solo_talkback, SK::ks_eq,           SK::ks_comp,
    SK::ks_reverb,     SK::ks_delay,         SK::ks_close_panel,  SK::ks_notepad,
    SK::ks_new_tab,    SK::ks_close_tab,     SK::ks_note_window,  SK::ks_bold,
    SK::ks_italic,     SK::ks_highlight,     SK::ks_smaller,      SK::ks_larger,
    SK::ks_export_pdf, SK::ks_export_text,   SK::ks_camera,       SK::ks_swap,
    SK::ks_self,       SK::ks_video_window,  SK::ks_paste_invite, SK::ks_switch_invite,
    SK::ks_settings,   SK::ks_leave,
};
static_assert(std::size(kTitleKeys) == std::size_t(ArtistShortcut::leave) + 1);

SK groupTitle(ArtistShortcuts::Group group) {
    switch (group) {
    case ArtistShortcuts::Group::talk: return SK::ks_g_talk;
    case ArtistShortcuts::Group::mix: return SK::ks_g_mix;
    case ArtistShortcuts::Group::notepad: return SK::ks_g_notepad;
    case ArtistShortcuts::Group::video: return SK::ks_g_video;
    case ArtistShortcuts::Group::session: return SK::ks_g_session;
    }
    return SK::ks_g_talk;
}

std::optional<SK> subtitleKey(ArtistShortcut action) {
    switch (action) {
    case ArtistShortcut::talk: return SK::ks_talk_sub;
    case ArtistShortcut::mic: return SK::ks_mic_sub;
    case ArtistShortcut::preset1: return SK::ks_preset_sub;
    default: return std::nullopt;
    }
}

} // namespace

SK ArtistSettingsView::titleKey(ArtistShortcut action) {
    return kTitleKeys[std::size_t(action)];
}

ZVShortcutsStrings ArtistSettingsView::shortcutsStrings(const L10n& t) {
    return {.search = t(SK::ks_search),
            .resetAll = t(SK::ks_reset_all),
            .legend = t(SK::ks_legend),
            .action = t(SK::ks_col_action),
            .works = t(SK::ks_col_works),
            .key = t(SK::ks_col_key),
            .global = t(SK::ks_scope_global),
            .app = t(SK::ks_scope_app),
            .press = t(SK::as_key_press),
            .replace = t(SK::ks_replace),
            .cancel = t(SK::as_cancel),
            .escHint = t(SK::ks_esc_hint),
            .locked = t(SK::ks_locked),
            .resetRow = t(SK::ks_reset_row),
            .none = QStringLiteral("—")};
}

std::vector<ZVShortcutGroupModel> ArtistSettingsView::shortcutGroups(const ZVShortcutTable& table,
                                                                     const QString& search, const L10n& t) {
    std::vector<ZVShortcutGroupModel> groups;
    for (const ArtistShortcuts::Group group : ArtistShortcuts::allGroups) {
        ZVShortcutGroupModel model{rawValue(group), t(groupTitle(group)), {}};
        for (const ArtistShortcut action : ArtistShortcuts::allCases()) {
            if (ArtistShortcuts::group(action) != group) continue;
            const QString id = rawValue(action);
            const QString title = t(titleKey(action));
            if (!table.matches(id, title, search)) continue;
            const std::optional<SK> sub = subtitleKey(action);
            const std::optional<ZVKeyCombo> key = table.key(id);
            model.rows.push_back({.id = id,
                                  .title = title,
                                  .subtitle = sub ? std::optional(t(*sub)) : std::nullopt,
                                  .global = false,
                                  .keyText = key ? std::optional(key->display()) : std::nullopt,
                                  .locked = ArtistShortcuts::locked(action),
                                  .changed = !table.isDefault(id)});
        }
        if (!model.rows.empty()) groups.push_back(std::move(model));
    }
    return groups;
}

std::optional<ZVShortcutConflict>
ArtistSettingsView::shortcutConflict(const std::optional<ArtistShortcutConflict>& conflict,
                                     const ZVShortcutTable& table, const L10n& t) {
    if (!conflict) return std::nullopt;
    ZVShortcutConflict banner{.row = rawValue(conflict->action)};
    const QString key = conflict->combo.display();
    if (const std::optional<QString>& holder = conflict->owner.actionId) {
        const std::optional<ArtistShortcut> owner = ArtistShortcuts::named(*holder);
        banner.text = t(SK::ks_used, {{"key", key}, {"x", owner ? t(titleKey(*owner)) : *holder}});
        banner.canReplace = table.action(*holder) && !(owner && ArtistShortcuts::locked(*owner));
    } else {
        banner.text = t(SK::ks_used_system, {{"key", key}});
        banner.canReplace = false;
    }
    return banner;
}

std::vector<QWidget*> ArtistSettingsView::shortcuts() {
    const auto action = [](const QString& id) { return ArtistShortcuts::named(id); };
    auto* editor = new ZVShortcutsView({
        .strings = [this] { return shortcutsStrings(t()); },
        .groups = [this] { return shortcutGroups(prefs_.shortcutTable(), st_.shortcutSearch(), t()); },
        .search = {[this] { return st_.shortcutSearch(); },
                   [this](const QString& query) { st_.shortcutSearch = query; }},
        .recording = [this] { return st_.recording() ? std::optional(rawValue(*st_.recording())) : std::nullopt; },
        .conflict = [this] { return shortcutConflict(st_.conflict(), prefs_.shortcutTable(), t()); },
        .allDefault = [this] { return prefs_.shortcutTable().isAllDefault(); },
        .record =
            [this, action](const QString& id) {
                if (const std::optional<ArtistShortcut> chosen = action(id)) st_.beginKeyRecording(*chosen);
            },
        .reset =
            [this, action](const QString& id) {
                if (const std::optional<ArtistShortcut> chosen = action(id)) st_.resetKey(*chosen);
            },
        .resetAll = [this] { st_.resetAllKeys(); },
        .replace = [this] { st_.replaceKey(); },
        .cancel = [this] { st_.endKeyRecording(); },
    });
    // The editor goes when another tab is shown, or with the window: a recording does not outlive it.
    QObject::connect(editor, &QObject::destroyed, [state = &st_] { state->endKeyRecording(); });
    return {editor};
}

} // namespace zv
