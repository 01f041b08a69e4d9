#include "support/views/gallery.h"
#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/controls/channel_strip.h"
#include "ui/kit/effects/eq_editor.h"
#include "ui/kit/effects/fx_detail.h"
#include "ui/kit/effects/mix_fx_row.h"
#include "ui/kit/effects/mix_panel.h"
#include "ui/kit/effects/preset_shot.h"
#include "ui/kit/meters/analyzer_layer.h"
#include "ui/kit/meters/meter_source.h"
#include "ui/kit/meters/mix_reduction.h"
#include "ui/kit/meters/spectrum.h"

#include <cmath>

namespace zv {
namespace {

using test::constant;
using test::GalleryPage;

const FxValues kVocal{{"eq_hp_f", 0.46}, {"eq_lo_g", 0.62}, {"low", 0.62},   {"eq_mid_g", 0.29}, {"eq_mid_q", 0.7},
                      {"eq_hi_g", 0.71}, {"high", 0.71},    {"delay", 0.22}, {"dl_type", 2},     {"dl_lo", 0.5}};

const ZVMixStrings& stringsOf(const GalleryPage& page) {
    return ZVMixStrings::forLang(page.russian ? ZVLang::ru : ZVLang::en);
}

ZVPresetPad& posedPad(GalleryPage& page, ZVPresetShot shot) {
    auto& values = page.keep<FxValues>();
    auto& pad = page.keep<ZVPresetPad>(
        ZVFxPresets(), [&values] { return values; }, [&values](const FxValues& loaded) { values = loaded; },
        [](const ZVFxPresets&) {});
    applyPresetShot(shot, pad, [&values] { values["reverb"] = 0.6; });
    return pad;
}

ZVPresetBar::Labels presetLabels(const GalleryPage& page) {
    const auto name = [word = page.text("Preset %1", "Пресет %1")](int slot) { return word.arg(slot); };
    return {page.text("Save", "Сохранить"), name, name, {}, {}};
}

QWidget* strip(GalleryPage& page, const QString& name, double db) {
    auto& meter = page.keep<ZVStereoSource>();
    meter.feed({ZVMeterReading(db - 12, {}, db - 5), ZVMeterReading(db - 15, {}, db - 8)});
    return new ZVChannelStrip({name,
                               constant(db),
                               constant(0),
                               constant(false),
                               constant(false),
                               &meter,
                               false,
                               {.muteTitle = "M", .soloTitle = "S"},
                               ZVVantrell::text});
}

QWidget* mixPanel(GalleryPage& page, bool isShort, const QString& message = {}) {
    const auto marker = [](ZVMixGroup group) -> QWidget* {
        return group == ZVMixGroup::delay ? new ZVDot(ZVVantrell::copper) : nullptr;
    };
    auto* effects = new ZVMixFxRow({.values = kVocal,
                                    .reduction = &page.keep<ZVMixReduction>(4),
                                    .strings = stringsOf(page),
                                    .knobSize = isShort ? 32 : 44,
                                    .open = {},
                                    .marker = marker,
                                    .write = {}});
    const ZVMixPanel::Presets presets{
        &posedPad(page, ZVPresetShot::loaded), presetLabels(page),
        page.text("Click to load, hold to save", "Нажатие загружает, удержание сохраняет")};
    return new ZVMixPanel(
        {.title = page.text("My sound", "Мой звук"),
         .presets = presets,
         .fx = effects,
         .message = message,
         .isShort = isShort,
         .trailing = sized(28, 28, new ZVIconButton(ZVIcon::close, {}, ZVIconButton::Size::strip, {})),
         .strips = {strip(page, page.text("Playback", "Минус"), -3), strip(page, page.text("Anna", "Анна"), 0),
                    strip(page, page.text("Click", "Клик"), -12), strip(page, page.text("Talkback", "Связь"), -6)}});
}

SharedFxParameters vocalParameters(GalleryPage& page) {
    FxValues own{{"rv_decay", 0.4}, {"eq_hp_f", 0.3}};
    return std::make_shared<FxParameters>(kVocal, ZVEQWriter::Write(), systemClock(), FxParameters::Available(),
                                          ZVBlockDefaults{own, {}, {}, stringsOf(page).defaults});
}

QWidget* asPopover(QWidget* content) {
    return new Panel(Plate{12, ZVVantrell::card, ZVVantrell::hTrack}, column({}, {content}));
}

GALLERY_PAGE(Effects, MixPanel) {
    page.section("At its least height, short, and tall with a message",
                 {aligned(sized(360, 424, mixPanel(page, false)), Qt::AlignTop),
                  aligned(sized(360, 340, mixPanel(page, true)), Qt::AlignTop),
                  sized(360, 560,
                        mixPanel(page, false,
                                 page.text("The producer is adjusting your mix", "Продюсер настраивает ваш микс")))});
    const auto bar = [&page](ZVPresetShot shot) {
        return sized(360, -1, new ZVPresetBar(posedPad(page, shot), presetLabels(page)));
    };
    page.section("Loaded, changed, armed",
                 {bar(ZVPresetShot::loaded), bar(ZVPresetShot::changed), bar(ZVPresetShot::armed)});
    page.section("Armed between blinks, held, saved",
                 {bar(ZVPresetShot::armedOff), bar(ZVPresetShot::hold), bar(ZVPresetShot::saved)});
}

GALLERY_PAGE(Effects, Blocks) {
    std::vector<double> voice;
    voice.reserve(ZVSpectrum::bands);
    for (int band = 0; band < ZVSpectrum::bands; ++band)
        voice.push_back(0.62 * std::exp(-std::pow((band - 24) / 19.0, 2)) + 0.05 * std::sin(band * 1.3));
    const SharedFxParameters parameters = vocalParameters(page);
    const auto detail = [&](ZVMixGroup group, ZVMixReduction* ring = nullptr) {
        return asPopover(new FxDetail(group, parameters, stringsOf(page), ring));
    };
    auto* editor = new ZVEQEditor(std::make_shared<ZVEQModel>(parameters), stringsOf(page), new ZVAnalyzerLayer(voice));
    page.section("Equalizer, reverb and delay",
                 {aligned(asPopover(editor), Qt::AlignTop),
                  column({.spacing = 12}, {detail(ZVMixGroup::reverb), detail(ZVMixGroup::delay)})});
    page.section("Compressor", {detail(ZVMixGroup::comp, &page.keep<ZVMixReduction>(5))});
}

} // namespace
} // namespace zv
