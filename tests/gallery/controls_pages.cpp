#include "support/views/gallery.h"
#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/controls/channel_strip.h"
#include "ui/kit/controls/db_field.h"
#include "ui/kit/controls/dial_knob.h"
#include "ui/kit/controls/gain_fader.h"
#include "ui/kit/controls/knob.h"
#include "ui/kit/controls/notices.h"
#include "ui/kit/controls/pan_knob.h"
#include "ui/kit/controls/popup.h"
#include "ui/kit/controls/segments.h"
#include "ui/kit/controls/sliders.h"
#include "ui/kit/controls/talk_buttons.h"
#include "ui/kit/controls/toggles.h"
#include "ui/kit/design/label.h"

namespace zv {
namespace {

using test::constant;

QWidget* disabled(QWidget* view) {
    return enabledWhen(false, view);
}

/// As during a drag, in a host that hides its numbers.
QWidget* dragged(QWidget* view) {
    setEnvironment(view, &Environment::zvPreviewDragging, true);
    setEnvironment(view, &Environment::zvShowNumbers, false);
    return view;
}

GALLERY_PAGE(Controls, Buttons) {
    using Size = ZVIconButton::Size;
    const QString join = page.text("Join the session", "Войти в сессию");
    page.section("Capsule", {new ZVCapsuleButton(join, {}), new ZVCapsuleButton(join, {}, {.selected = true}),
                             new ZVCapsuleButton(join, {}, {.size = ZVCapsuleButtonStyle::Size::large}),
                             disabled(new ZVCapsuleButton(join, {}))});
    const QString sound = page.text("Sound", "Звук");
    page.section(
        "Icon, tool and name",
        {new ZVIconButton(ZVIcon::camera, "", Size::regular, {}), new ZVIconButton("gearshape", "", Size::header, {}),
         new ZVIconButton(ZVIcon::close, "", Size::strip, {}), new ZVToolButton(ZVIcon::sliders, sound, false, {}),
         new ZVToolButton(ZVIcon::headphones, page.text("Headphones", "Наушники"), true, {}),
         new ZVNameButton(sound, false, "", {}), new ZVNameButton(sound, true, "", {})});

    std::vector<LayoutItem> talk;
    talk.reserve(kTalkLooks.size());
    for (const ZVTalkLook& look : kTalkLooks) talk.emplace_back(new ZVTalkButton(look.state, "", {}));
    talk.insert(talk.end(),
                {new ZVTalkMicButton(false, false, "", {}, {}), new ZVTalkMicButton(true, false, "", {}, {}),
                 new ZVTalkMicButton(true, true, "", {}, {})});
    page.section("Talk", talk);

    const QString remember = page.text("Remember", "Запомнить");
    page.section("Flags", {new ZVSwitch("", constant(false)), new ZVSwitch("", constant(true)),
                           new ZVVantrellSwitch("", constant(false)), new ZVVantrellSwitch("", constant(true)),
                           disabled(new ZVVantrellSwitch("", constant(true))),
                           new ZVCheckbox(remember, constant(false)), new ZVCheckbox(remember, constant(true)),
                           new ZVMSButton("M", constant(true), ""), new ZVMSButton("S", constant(false), "")});

    const std::vector<Choice<int>> modes{
        {0, page.text("Off", "Выкл.")}, {1, page.text("Room", "Комната")}, {2, page.text("Hall", "Зал")}};
    const QString device = page.text("Built-in microphone array", "Встроенный микрофон");
    page.section("Choices",
                 {new ZVSegmented<int>("", modes, constant(1)), new ZVModeSegment<int>(constant(0), modes),
                  new ZVPopup<int>(device, modes, true, 160, {}), new ZVPopup<int>(sound, modes, false, 100, {})});
}

GALLERY_PAGE(Controls, Surfaces) {
    const QString talking = page.text("Producer is talking", "Продюсер говорит");
    page.section("Pills", {new ZVPill(talking, ZVColor::ok),
                           new ZVPill(talking, ZVIcon::voice, ZVPill::Size::regular, ZVColor::copper),
                           new ZVPill(page.text("You", "Вы"), {}, ZVPill::Size::small),
                           new ZVRecordPlate(page.text("REC 00:09", "ЗАПИСЬ 00:09"))});
    const QString advice = page.text("Use wired headphones: the backing track leaks from speakers into your take.",
                                     "Наденьте проводные наушники: из колонок фонограмма попадает в запись.");
    const QString open = page.text("Open settings", "Открыть настройки");
    page.section(
        "Card and hint",
        {sized(260, -1,
               new ZVCard(ZVRadius::card, ZVSpace::cardPad,
                          column({.spacing = 8}, {new ZVSectionLabel(page.text("Monitoring", "Мониторинг")),
                                                  new WrappingText(advice)}))),
         sized(360, -1, new ZVHintCard(advice, open, page.text("Do not show again", "Больше не показывать"), {}, {}))});
    page.section("Warnings", {sized(260, -1, new ZVWarnBar(advice)),
                              sized(440, -1, new ZVWarnBar(advice, new ZVCapsuleButton(open, {})))});
}

GALLERY_PAGE(Controls, Values) {
    page.section("Knob, slider and fader", {new ZVKnob("", constant(0.0), 0.1), new ZVKnob("", constant(0.6), 0.1),
                                            sized(160, -1, new ZVSlider("", constant(0.6), 0.1)),
                                            sized(120, -1, disabled(new ZVSlider("", constant(0.3), 0.1))),
                                            sized(-1, 80, new ZVFader("", constant(0.7), 0.1))});

    const QString reverb = page.text("Reverb", "Реверб");
    const QString compressor = page.text("Compressor", "Компрессор");
    page.section(
        "Dial and pan",
        {new ZVDialKnob(reverb, constant(0.0), {}), dragged(new ZVDialKnob(reverb, constant(0.35), {})),
         new ZVDialKnob(compressor, constant(0.7),
                        {.size = 56, .onLabel = [] {}, .labelOpen = true, .ring = &page.keep<ZVMixReduction>(5)}),
         disabled(new ZVDialKnob(reverb, constant(1.0), {.onLabel = [] {}})), new ZVPanKnob("", constant(-64)),
         new ZVPanKnob("", constant(0)), new ZVPanKnob("", constant(25))});

    const ZVGainFader::Options lying{.axis = ZVGainFader::Axis::horizontal, .unit = page.text("dB", "дБ")};
    page.section("Horizontal gain",
                 {sized(150, -1, new ZVGainFader("", constant(-6.0), lying)), new ZVDBField("", constant(-6.0), 52),
                  space(16), sized(150, -1, dragged(new ZVGainFader("", constant(6.0), lying))), space(32),
                  sized(100, -1, disabled(new ZVGainFader("", constant(-120.0), lying)))});
}

GALLERY_PAGE(Controls, Strips) {
    const auto strip = [&page](const QString& name, double db, int pan, bool mute, int height) {
        auto& meter = page.keep<ZVStereoSource>();
        meter.feed({ZVMeterReading(db / 2 - 8, {}, db / 2 - 1), ZVMeterReading(db / 2 - 13, {}, db / 2 - 4)});
        const ZVChannelStrip::Labels labels{.muteTitle = "M", .soloTitle = "S", .unit = page.text("dB", "дБ")};
        return sized(76, height,
                     new ZVChannelStrip({name, constant(db), constant(pan), constant(mute), constant(false), &meter,
                                         false, labels, ZVVantrell::text}));
    };
    QWidget* compact = strip(page.text("Bass", "Бас"), -12, 0, false, 220);
    setEnvironment(compact, &Environment::zvShortStrip, true);
    page.section("Plain, muted, dragged, disabled and short",
                 {strip(page.text("Lead vocal", "Главный вокал"), 0, 0, false, 380),
                  strip(page.text("Click", "Клик"), -120, -30, true, 380),
                  dragged(strip(page.text("Guitars", "Гитары"), -8.5, 40, false, 380)),
                  disabled(strip(page.text("Keys", "Клавиши"), 3, 0, false, 380)), compact});
}

} // namespace
} // namespace zv
