#include "ui/screens/settings/artist_settings_view.h"

#include "base/language/legal.h"
#include "runtime/app_info.h"
#include "ui/kit/chrome/live_preview.h"
#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/palette.h"
#include "ui/kit/link/awdl_prompts.h"
#include "ui/kit/settings/about.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_palette.h"
#include "ui/kit/settings/shortcuts_view.h"
#include "ui/kit/settings/updates_card.h"
#include "ui/screens/account/account_tab_view.h"

#include <QHideEvent>
#include <QUrl>

namespace zv {
namespace {

struct TabLook {
    ArtistSettingsTab tab;
    SK title;
    const char* symbol;
};

constexpr TabLook kTabLooks[] = {
    {ArtistSettingsTab::gen, SK::as_t_gen, "gearshape"},
    {ArtistSettingsTab::sound, SK::as_t_sound, "speaker.wave.2"},
    {ArtistSettingsTab::cam, SK::as_t_cam, "video"},
    {ArtistSettingsTab::mix, SK::as_t_mix, "slider.vertical.3"},
    {ArtistSettingsTab::shortcuts, SK::sc_title, "keyboard"},
    {ArtistSettingsTab::storage, SK::as_t_storage, "internaldrive"},
    {ArtistSettingsTab::account, SK::as_t_account, "person"},
    {ArtistSettingsTab::about, SK::as_t_about, "info.circle"},
};

/// The two language names are each written in their own language, whatever the interface's.
QString languageName(ZVLang lang) {
    return lang == ZVLang::ru ? QStringLiteral("Русский") : QStringLiteral("English");
}

} // namespace

ArtistSettingsView::ArtistSettingsView(Inputs inputs, QWidget* parent)
    : View(parent), inputs_(std::move(inputs)), audio_(inputs_.audio), prefs_(inputs_.prefs), st_(inputs_.state) {
    auto* shell = new ZVSettingsShell({
        .title = [this] { return title(st_.tab(), t()); },
        .tabs = [this] { return tabs(t()); },
        .selection = {[this] { return rawValue(st_.tab()); },
                      [this](const QString& id) { st_.tab = settingsTabNamed(id).value_or(ArtistSettingsTab::gen); }},
        .drawsTitleBar = inputs_.drawsTitleBar,
        .content = [this](const QString& id) { return page(settingsTabNamed(id).value_or(ArtistSettingsTab::gen)); },
    });
    setLayout(column({}, {grow(shell)}));
    zvQuickHelpHost(shell);
    observe(shell, [this, shell] {
        SessionModel& session = model();
        const bool help = session.quickHelp();
        const bool numbers = session.showNumbers();
        untracked([&] {
            setEnvironment(shell, &Environment::zvQuickHelpOn, help);
            setEnvironment(shell, &Environment::zvShowNumbers, numbers);
            setEnvironment(shell, &Environment::colorScheme, ColorScheme::dark);
        });
    });
    // Leaving the shortcuts tab, or the window, ends a recording.
    observeChange(this, [this] { return st_.tab(); }, [this](ArtistSettingsTab) { st_.endKeyRecording(); });
}

void ArtistSettingsView::hideEvent(QHideEvent* event) {
    View::hideEvent(event);
    // Closing the window only hides it, with the shortcuts tab still in it; a minimised window keeps its recording.
    if (!event->spontaneous()) st_.endKeyRecording();
}

QString ArtistSettingsView::title(ArtistSettingsTab tab, const L10n& t) {
    for (const TabLook& look : kTabLooks) {
        if (look.tab == tab) return t(look.title);
    }
    return {};
}

std::vector<ZVSettingsTabItem> ArtistSettingsView::tabs(const L10n& t) {
    std::vector<ZVSettingsTabItem> items;
    for (const TabLook& look : kTabLooks) items.push_back({rawValue(look.tab), t(look.title), look.symbol});
    return items;
}

LiveText ArtistSettingsView::text(SK key) const {
    return [this, key] { return t()(key); };
}

LiveText ArtistSettingsView::text(AK key) const {
    return [this, key] { return t()(key); };
}

bool ArtistSettingsView::recording() const {
    return audio_.recording() || model().isRecording();
}

std::vector<QWidget*> ArtistSettingsView::page(ArtistSettingsTab tab) {
    switch (tab) {
    case ArtistSettingsTab::gen: return general();
    case ArtistSettingsTab::sound: return sound();
    case ArtistSettingsTab::cam: return camera();
    case ArtistSettingsTab::mix: return mix();
    case ArtistSettingsTab::shortcuts: return shortcuts();
    case ArtistSettingsTab::storage: return storage();
    case ArtistSettingsTab::account: return account();
    case ArtistSettingsTab::about: return about();
    }
    return {};
}

// ---- General

std::vector<QWidget*> ArtistSettingsView::general() {
    const LiveText hearHelp = [this] { return t()(SK::as_hear_sub) + '\n' + t()(SK::as_rec_note); };
    const LiveText whenHelp = [this] {
        return t()(model().choice(ParamKey::hear) == HearMode::ptt ? SK::as_hint_button : SK::as_hint_always);
    };
    const Binding<QString> hear{[this] { return model().choice(ParamKey::hear); },
                                [this](const QString& mode) { model().set(ParamKey::hear, ParamValue::choice(mode)); }};
    auto* hearing = new ZVSettingsCard(
        {.title = text(SK::as_hear), .help = hearHelp},
        {new ZVSettingsRow(
            text(SK::as_when), {.alignTop = true, .help = whenHelp},
            {column({.spacing = 3}, {new ZVSettingsSegment(text(SK::as_hear), hear,
                                                           {{QString(HearMode::always), text(SK::as_always)},
                                                            {QString(HearMode::ptt), text(SK::as_button)}})})})});

    // Without peer-to-peer Wi-Fi there is nothing to pause.
    std::vector<QWidget*> cards{hearing};
    if (model().awdl()->hasInterface()) {
        cards.push_back(new ZVSettingsCard(
            {.title = LiveText(QStringLiteral("AirDrop"))},
            {new ZVAwdlSettingsRow([this] { return t().lang(); }, [this] { return model().awdl()->choice(); },
                                   [this](ZVAwdlChoice choice) { model().awdl()->setChoice(choice); })}));
    }

    std::vector<std::pair<ZVLang, QString>> languages;
    languages.reserve(kAllLangs.size());
    for (const ZVLang lang : kAllLangs) languages.emplace_back(lang, languageName(lang));
    auto* language = new ZVSettingsRow(
        text(SK::as_language), {new ZVSettingsPopup<ZVLang>({.label = text(SK::as_language),
                                                             .value = [this] { return languageName(t().lang()); },
                                                             .options = languages,
                                                             .pick = [this](ZVLang lang) { prefs_.language = lang; },
                                                             .width = 200})});
    const Binding<bool> numbers{[this] { return model().showNumbers(); },
                                [this](bool on) { model().showNumbers = on; }};
    auto* numbersSwitch = new ZVSettingsSwitch(text(SK::as_numbers), numbers);
    numbersSwitch->setMinimumHeight(24);
    auto* view = new ZVSettingsCard(
        {.title = text(SK::as_view)},
        {language, new ZVSettingsRow(text(SK::as_numbers), {.alignTop = true, .help = text(SK::as_numbers_hint)},
                                     {column({.spacing = 3}, {numbersSwitch})})});
    cards.push_back(view);
    return cards;
}

// ---- Mix

std::vector<QWidget*> ArtistSettingsView::mix() {
    const Binding<bool> pre{[this] { return prefs_.metersPre(); },
                            [this](bool on) {
                                prefs_.metersPre = on;
                                model().metersPre = on;
                            }};
    return {new ZVSettingsCard(
        {.title = text(SK::as_mix_meters)},
        {new ZVSettingsRow(text(SK::as_mix_meters), {.alignTop = true, .help = text(SK::as_mix_meters_hint)},
                           {column({.spacing = 3}, {new ZVSettingsSegment(text(SK::as_mix_meters), pre,
                                                                          {{true, text(SK::as_mix_pre)},
                                                                           {false, text(SK::as_mix_post)}})})})})};
}

// ---- Camera

std::vector<QWidget*> ArtistSettingsView::camera() {
    using CameraID = std::optional<QString>;
    auto* picker = new ZVSettingsPopup<CameraID>({
        .label = text(SK::as_cam),
        .value =
            [this] {
                const std::optional<CameraInfo> camera = st_.effectiveCamera(prefs_.cameraID());
                return camera ? camera->name : t()(SK::as_cam_none);
            },
        .options =
            [this] {
                ZVSettingsPopup<CameraID>::Entries entries;
                for (const CameraInfo& camera : st_.cameras()) entries.emplace_back(camera.id, camera.name);
                return entries;
            },
        .pick = [this](const CameraID& id) { prefs_.cameraID = id; },
        .width = ZVSettingsMetrics::popupWide,
        .enabled = [this] { return !st_.cameras().empty(); },
    });

    // The preview box: the live picture while it runs, else a word.
    auto* off = new Label(text(SK::as_cam_off), {13}, ZVVantrell::textDim);
    off->setAlignment(Qt::AlignCenter);
    auto* frame = new Panel(Plate{8, ZVVantrell::well, ZVSettingsColor::controlLine}, layers({off}));
    frame->setFixedSize(300, 169);
    frame->setAccessibleName(t()(SK::as_cam));
    observe(frame, [this, frame, off] {
        const bool live = (model().cameraOn() || st_.previewLive()) && st_.preview;
        untracked([&] {
            QWidget* shown = frame->findChild<QWidget*>("preview", Qt::FindDirectChildrenOnly);
            if (live && !shown) {
                shown = st_.preview();
                if (shown) {
                    shown->setObjectName("preview");
                    frame->layout()->addWidget(shown);
                }
            } else if (!live && shown) {
                delete shown;
            }
            setShown(off, !live);
        });
    });
    zvLivePreview(frame, [this] { return model().cameraOn(); }, [this](bool on) { st_.setPreview(on); });

    return {new ZVSettingsCard(
        {.title = text(SK::as_cam)},
        {new ZVSettingsRow(text(SK::as_cam), {picker}), new ZVSettingsRow("", {.alignTop = true}, {frame}),
         new ZVSettingsRow(
             text(SK::as_show_self),
             {new ZVSettingsSwitch(text(SK::as_show_self), Binding<bool>{[this] { return prefs_.showSelf(); },
                                                                         [this](bool on) { prefs_.showSelf = on; }})}),
         new ZVSettingsRow(
             text(SK::as_mirror), {.help = text(SK::as_mirror_hint)},
             {new ZVSettingsSwitch(text(SK::as_mirror), Binding<bool>{[this] { return prefs_.mirror(); },
                                                                      [this](bool on) { prefs_.mirror = on; }})})})};
}

// ---- Account

const ZVAccountStrings& ArtistSettingsView::accountStrings(const L10n& t) {
    return ZVAccountStrings::forLang(t.lang());
}

std::vector<QWidget*> ArtistSettingsView::account() {
    // The page is made for the hub that the state holds when the tab is shown; without one the tab is empty.
    const std::shared_ptr<ZVAccountHub> hub = st_.account();
    if (!hub) return {};
    if (inputs_.accountPage) return {inputs_.accountPage(*hub)};
    return {new ZVAccountTabView(
        *hub, Live<ZVAccountStrings>([this] { return accountStrings(t()); }), [] { return systemClock().now(); },
        true)};
}

// ---- About

QString ArtistSettingsView::appName() {
    const AppInfo& info = AppInfo::main();
    if (const std::optional<QString> name = info.displayName()) return *name;
    if (const std::optional<QString> name = info.name()) return *name;
    return QStringLiteral("Vantrell Doveda");
}

ZVUpdatesStrings ArtistSettingsView::updatesStrings(const L10n& t) {
    return {.title = t(SK::upd_title),
            .channel = t(SK::upd_channel),
            .stable = t(SK::upd_stable),
            .beta = t(SK::upd_beta),
            .hintStable = t(SK::upd_hint_stable),
            .hintBeta = t(SK::upd_hint_beta),
            .automatically = t(SK::upd_auto),
            .check = t(SK::upd_check),
            .install = t(SK::upd_install),
            .note = t(SK::upd_note),
            .checkNow = t(SK::upd_check_now),
            .checking = t(SK::upd_checking),
            .never = t(SK::upd_never),
            .checkedToday = t(SK::upd_checked_today),
            .checkedOn = t(SK::upd_checked_on),
            .available = t(SK::upd_avail),
            .availableManual = t(SK::upd_avail_manual),
            .off = t(SK::upd_off),
            .failed = t(SK::upd_failed),
            .localeID = t.lang() == ZVLang::ru ? "ru" : "en"};
}

std::vector<QWidget*> ArtistSettingsView::about() {
    auto* header =
        new ZVAboutHeader(LiveText(appName()), [this] { return t()(SK::as_version, {{"v", st_.version()}}); });
    auto* updates = new ZVUpdatesCard(st_.updates, Live<ZVUpdatesStrings>([this] { return updatesStrings(t()); }));
    QWidget* privacy = nullptr;
    if (!inputs_.privacyHost.isEmpty()) {
        privacy =
            new ZVAboutLink(text(SK::as_privacy),
                            Live<QUrl>([this] { return QUrl(ZVLegal::privacyURL(t().lang(), inputs_.privacyHost)); }));
    }
    std::vector<QWidget*> parts{header, updates};
    if (privacy) parts.push_back(privacy);
    return parts;
}

} // namespace zv
