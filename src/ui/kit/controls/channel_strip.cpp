#include "ui/kit/controls/channel_strip.h"

#include "ui/kit/controls/db_field.h"
#include "ui/kit/controls/gain_fader.h"
#include "ui/kit/controls/pan_knob.h"
#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/scribble.h"

namespace zv {
namespace {

constexpr int kFieldWidth = 52;
/// The knob's square has air above its arc, so it stands this much closer to what is over it.
constexpr int kPanLift = 2;

} // namespace

ZVChannelStrip::ZVChannelStrip(const Channel& channel, QWidget* parent)
    : Panel(Plate{10, ZVVantrell::strip, ZVVantrell::line}, nullptr, parent) {
    const Labels& labels = channel.labels;
    const auto reporter = [onEditing = channel.onEditing](const QString& key) {
        return [onEditing, key](bool editing) { callHost(onEditing, key, editing); };
    };
    const auto silent = [silent = channel.silent, mute = channel.mute] { return silent() || mute.get(); };

    auto* name = new ZVScribbleLabel(channel.name, channel.nameRows, channel.nameColor);
    auto* field = new ZVDBField(labels.volume, channel.db, kFieldWidth);
    auto* pan = new ZVPanKnob(labels.pan, channel.pan, reporter("pan"));
    auto* fader =
        new ZVGainFader(labels.volume, channel.db,
                        {.unit = labels.unit, .meter = channel.meter, .silent = silent, .onEditing = reporter("vol")});
    auto* mute = new ZVMSButton(labels.muteTitle, channel.mute, labels.mute);
    auto* solo = new ZVMSButton(labels.soloTitle, channel.solo, labels.solo);

    nameAndLevel_ = column({.align = Qt::AlignHCenter}, {name, field});
    head_ = column({.align = Qt::AlignHCenter}, {nameAndLevel_, pan});
    setLayout(column({.align = Qt::AlignHCenter}, {head_, grow(fader), row({.spacing = 4}, {mute, solo})}));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    followName(channel.name);
}

void ZVChannelStrip::environmentChanged() {
    const bool isShort = environment().zvShortStrip;
    const int spacing = isShort ? 2 : 6;
    nameAndLevel_->setSpacing(spacing);
    head_->setSpacing(spacing - kPanLift);
    layout()->setSpacing(spacing);
    layout()->setContentsMargins(pad(0, isShort ? 4 : 8));
}

} // namespace zv
