#include "ui/screens/session/bottom/bottom_faders.h"

#include "ui/kit/controls/db_field.h"
#include "ui/kit/controls/gain_fader.h"
#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/redraw.h"
#include "ui/kit/meters/segment_meter.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/support/model_bindings.h"
#include "ui/screens/session/support/small_controls.h"

namespace zv {
namespace {

using namespace ArtistLayout;

constexpr int kRowHeight = ZVGainFader::horizontalHeight;
constexpr double kSwitchedOffOpacity = 0.45;

struct FaderChannel {
    QString key;
    K label;
    K accessibleName;
    ZVStereoSource* meter;
    Live<bool> silent;
    /// The flag of a channel that has a switch in place of its number.
    std::optional<QString> switchKey = {};
};

/// A fader that fades, but still works, while its channel is switched off.
class FadingFader : public ZVGainFader {
public:
    FadingFader(LiveText label, Binding<double> db, LiveText unit, Live<bool> on)
        : ZVGainFader(std::move(label), std::move(db), {.axis = Axis::horizontal, .unit = std::move(unit)}),
          on_(std::move(on)) {
        follow(on_);
    }

private:
    void paint(QPainter& painter) override {
        paintWithOpacity(painter, rect().marginsAdded(pad(kRowHeight)), on_() ? 1 : kSwitchedOffOpacity,
                         [this](QPainter& layer) { ZVGainFader::paint(layer); });
    }

    Live<bool> on_;
};

QWidget* makeLabel(SessionModel& model, const SessionTexts& t, const FaderChannel& channel, const Live<bool>& on) {
    const auto marked = [&model, channel] {
        return model.changedByProducer(channel.key) ||
               (channel.switchKey && model.changedByProducer(*channel.switchKey));
    };
    auto* name =
        new Label(t.live(channel.label), ZVFont::body, [on] { return on() ? ZVVantrell::text : ZVVantrell::quiet; });
    return sized(faderLabel, kRowHeight,
                 box(row({.spacing = 6}, {name, shownWhen(marked, new ProducerDot(t)), stretch()})));
}

QWidget* makeValue(SessionModel& model, const SessionTexts& t, const FaderChannel& channel) {
    QWidget* control = nullptr;
    if (channel.switchKey) {
        control = new ZVVantrellSwitch(t.live(K::click_on), flagBinding(model, *channel.switchKey));
        // The rows lie closer together than the usual least click area.
        setEnvironment(control, &Environment::zvMinHit, kRowHeight);
    } else {
        control = new ZVDBField(t.live(channel.accessibleName), cueDBBinding(model, channel.key), faderSwitch);
    }
    return sized(faderSwitch, kRowHeight, box(row({}, {control, stretch()})));
}

QLayout* makeFader(SessionModel& model, const SessionTexts& t, const FaderChannel& channel) {
    const Live<bool> on = [&model, key = channel.switchKey] { return !key || model.flag(*key); };
    auto* fader =
        new FadingFader(t.live(channel.accessibleName), cueDBBinding(model, channel.key), t.live(PK::pro_unit), on);
    auto* meter = new ZVStereoSegmentMeter(channel.meter,
                                           {.axis = Qt::Horizontal, .segments = micSegments, .laneGap = meterLaneGap});
    meter->setAccessibility({.hidden = true});
    observe(meter, [meter, silent = channel.silent] {
        ZVRedraw::hit("faders");
        meter->setSilent(silent());
    });

    const QMargins besideTrack(faderLabel + faderColumnGap, 0, faderSwitch + faderColumnGap, 0);
    return column({.spacing = meterGap},
                  {row({.spacing = faderColumnGap}, {makeLabel(model, t, channel, on),
                                                     grow(sized(-1, kRowHeight, fader)), makeValue(model, t, channel)}),
                   row({.padding = besideTrack}, {grow(sized(-1, meterHeight, meter))})});
}

} // namespace

BottomFaders::BottomFaders(SessionModel& model, const SessionTexts& t, MeterHub& hub, Live<int> track, QWidget* parent)
    : View(parent) {
    const FaderChannel voice{ParamKey::voice, K::voice, K::ax_level_input, &hub.micFader,
                             [&model] { return !model.flag(ParamKey::mic); }};
    const FaderChannel music{ParamKey::music, K::music, K::ax_level_playback, &hub.cMusic,
                             [&model] { return model.cueSilent(ParamKey::music); }};
    const FaderChannel click{
        ParamKey::click,  K::click, K::ax_level_click, &hub.cClick, [&model] { return !model.flag(ParamKey::clickOn); },
        ParamKey::clickOn};
    setLayout(column({.spacing = faderDividerGap, .padding = {0, 0, 0, metersBottomAir}},
                     {makeFader(model, t, voice), horizontalRule(ZVVantrell::line), makeFader(model, t, music),
                      horizontalRule(ZVVantrell::line), makeFader(model, t, click)}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    observe(this, [this, track = std::move(track)] { setFixedWidth(faderRow(track())); });
    observe(this, [this, &model] { setEnvironment(this, &Environment::zvShowNumbers, model.showNumbers()); });
}

} // namespace zv
