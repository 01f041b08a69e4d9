#include "session/profile/artist_profile.h"

#include "session/prefs/artist_shortcut.h"

namespace zv::ArtistProfile {
namespace {

using Link = ZVProfileSettingsLink;

QByteArray readSettings(const SessionModel& model, const PerformerPrefs& prefs) {
    Json settings = {
        {"showNumbers", model.showNumbers()},
        {"metersPre", model.metersPre()},
        {"name", prefs.name()},
        {"shortcuts", keyBindingsToJson(prefs.shortcuts())},
    };
    if (prefs.language()) settings["language"] = rawValue(*prefs.language());
    return Link::encode(settings);
}

/// Earlier versions had one talk key in place of the shortcuts.
std::optional<KeyBindings> shortcutsIn(const Json& settings) {
    if (auto overrides = keyBindingsFromJson(jsonMember(settings, "shortcuts"))) return overrides;
    const auto talkKey = TalkKeyCombo::fromJson(jsonMember(settings, "talkKey"));
    return talkKey ? std::optional(ArtistShortcuts::migrate(*talkKey)) : std::nullopt;
}

/// A setting that is missing or unreadable keeps its local value.
void applySettings(const Json& settings, SessionModel& model, PerformerPrefs& prefs) {
    if (const auto shown = jsonBool(settings, "showNumbers"); shown && *shown != model.showNumbers())
        model.showNumbers = *shown;
    if (const auto pre = jsonBool(settings, "metersPre"); pre && *pre != model.metersPre()) {
        model.metersPre = *pre;
        prefs.metersPre = *pre;
    }
    if (const auto language = langFromRawValue(jsonText(settings, "language").value_or(QString())))
        prefs.language = language;
    if (const auto name = jsonText(settings, "name"); name && *name != prefs.name()) prefs.name = *name;
    if (const auto shortcuts = shortcutsIn(settings)) prefs.shortcuts = *shortcuts;
}

Link::Item settingsItem(const CurrentModel& model, PerformerPrefs& prefs) {
    return {
        .kind = ZVProfileCatalog::settingsKind,
        .id = ZVProfileCatalog::artistID,
        .app = ZVProfileApp::artist,
        .keys = ZVProfileCatalog::artistSyncedKeys(),
        .read = [model, &prefs] { return readSettings(*model(), prefs); },
        .apply =
            [model, &prefs](const QByteArray& payload) {
                if (const auto settings = Link::dict(payload)) applySettings(*settings, *model(), prefs);
            },
    };
}

Link::Item presetsItem(const CurrentModel& model) {
    return {
        .kind = ZVProfileCatalog::fxPresetsKind,
        .id = ZVProfileCatalog::artistID,
        .app = ZVProfileApp::artist,
        .read = [model] { return Link::encode(model()->presets().presets().toJson()); },
        .apply =
            [model](const QByteArray& payload) {
                if (const auto stored = Link::dict(payload)) model()->adoptFxPresets(ZVFxPresets::fromJson(*stored));
            },
    };
}

} // namespace

std::vector<Link::Item> items(const CurrentModel& model, PerformerPrefs& prefs) {
    return {settingsItem(model, prefs), presetsItem(model)};
}

} // namespace zv::ArtistProfile
