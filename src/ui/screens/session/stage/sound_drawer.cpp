#include "ui/screens/session/stage/sound_drawer.h"

#include "ui/kit/controls/channel_strip.h"
#include "ui/kit/design/scribble.h"
#include "ui/kit/effects/mix_fx_row.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/support/model_bindings.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/small_controls.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kKnobSize = 44;
constexpr int kShortKnobSize = 32;
constexpr int kDotInset = 6;

QWidget* makeEffects(SessionModel& model, const SessionTexts& t, MeterHub& hub, const Live<bool>& isShort,
                     ArtistViewState* view) {
    using OpenBlock = std::optional<ZVMixGroup>;
    const Live<ZVMixStrings> strings = [t] { return ZVMixStrings::forLang(t.lang()); };
    const auto marker = [&model, t](ZVMixGroup group) {
        const auto changed = [&model](const QString& key) { return model.changedByProducer(key); };
        return shownWhen([changed, group] { return std::ranges::any_of(allKeys(group), changed); }, new ProducerDot(t));
    };
    return new ZVMixFxRow({
        .values = [&model] { return model.fxValues(); },
        .reduction = &hub.reduction,
        .strings = strings,
        .knobSize = [isShort] { return isShort() ? kShortKnobSize : kKnobSize; },
        .open = view ? bindTo(view->mixBlock) : Binding<OpenBlock>{[] { return OpenBlock(); }, [](OpenBlock) {}},
        .marker = marker,
        .spectrum = &hub.spectrum,
        .defaults = blockDefaults(model.presets(), strings),
        .write = [&model](const QString& key, double value) { return model.setFx(key, value); },
    });
}

QWidget* makeStrip(SessionModel& model, const SessionTexts& t, MeterHub& hub, const QString& channel) {
    const auto name = [&model, t, channel] { return SoundDrawer::name(channel, t, model.myName()); };
    const auto label = [t, name](K key) -> LiveText { return [=] { return t.now()(key, {}, {{"ch", name()}}); }; };
    auto* strip = new ZVChannelStrip({
        .name = name,
        .db = cueDBBinding(model, channel),
        .pan = {[&model, channel] { return model.pan(channel); },
                [&model, channel](int position) { model.setPan(channel, position); }},
        .mute = {[&model, channel] { return model.cueMute(channel); },
                 [&model, channel](bool on) { model.setCueMute(channel, on); }},
        .solo = flagBinding(model, ParamKey::solo(channel)),
        .meter = &hub.cue(channel),
        .silent = [&model, channel] { return model.cueSilent(channel); },
        .labels = {label(K::ax_volume), label(K::ax_pan), label(K::ax_mute), label(K::ax_solo), "M", "S",
                   t.live(PK::pro_unit)},
        .nameColor = ZVVantrell::text,
    });
    auto* dot = shownWhen([&model, channel] { return model.cueChangedByProducer(channel); }, new ProducerDot(t));
    placeIn(strip, dot,
            [dot](QSize size) { return QRect({size.width() - dot->width() - kDotInset, kDotInset}, dot->size()); });
    return strip;
}

std::vector<QWidget*> makeStrips(SessionModel& model, const SessionTexts& t, MeterHub& hub) {
    std::vector<QWidget*> strips;
    strips.reserve(SessionModel::cueChannels.size());
    for (const char* channel : SessionModel::cueChannels) strips.push_back(makeStrip(model, t, hub, channel));
    return strips;
}

} // namespace

SoundDrawer::SoundDrawer(SessionModel& model, const SessionTexts& t, MeterHub& hub, const Live<bool>& isShort,
                         ArtistViewState* view, QWidget* parent)
    : ZVMixPanel({.title = t.live(K::sound),
                  .presets = Presets{&model.presets(), presetLabels(t), t.live(K::preset_hint)},
                  .fx = makeEffects(model, t, hub, isShort, view),
                  .isShort = isShort,
                  .background = ArtistInk::drawer,
                  .trailing = new RoundClose(t.live(PK::pro_close), [&model] { model.soundOpen = false; }),
                  .strips = makeStrips(model, t, hub)},
                 parent),
      view_(view) {}

SoundDrawer::~SoundDrawer() {
    if (view_) view_->mixBlock = std::nullopt;
}

ZVPresetBar::Labels SoundDrawer::presetLabels(const SessionTexts& t) {
    // The slot's number goes into its name and its help. "Save", "loaded" and "changed" stand beside that name,
    // so they take no number of their own.
    return {.save = t.live(K::preset_save),
            .slot = [t](int slot) { return t.now()(K::preset_n, slot); },
            .help = [t](int slot) { return t.now()(K::preset_help, slot); },
            .loaded = t.live(K::preset_loaded),
            .changed = t.live(K::preset_changed)};
}

QString SoundDrawer::name(const QString& channel, const L10n& t, const QString& me) {
    if (channel == ParamKey::music) return t(K::sound_playback);
    if (channel == ParamKey::click) return t(K::click);
    if (channel != ParamKey::voice) return t(K::talkback);
    const QString performer = ZVScribble::full(me);
    return t(K::sound_input, {}, {{"x", performer.isEmpty() ? t(K::nb_artist) : performer}});
}

} // namespace zv
