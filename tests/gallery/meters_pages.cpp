#include "support/views/gallery.h"
#include "ui/kit/meters/analyzer_layer.h"
#include "ui/kit/meters/bar_meters.h"
#include "ui/kit/meters/meter_marks.h"
#include "ui/kit/meters/mic_hero.h"
#include "ui/kit/meters/segment_meter.h"
#include "ui/kit/meters/voice_ring.h"
#include "ui/kit/meters/zone_meter.h"

#include <cmath>

namespace zv {
namespace {

const ZVMeterReading kReadings[] = {ZVMeterReading::silent, ZVMeterReading(-14, -20, -7),
                                    ZVMeterReading(0, -3, 0, true)};

GALLERY_PAGE(Meters, Bars) {
    std::vector<LayoutItem> bars, zones, leds, upright;
    for (const ZVMeterReading& reading : kReadings) {
        auto* mono = &page.keep<ZVMeterSource>(reading);
        auto* stereo = &page.keep<ZVStereoSource>(ZVStereoReading(reading, ZVMeterReading(reading.peakDB - 8)));
        bars.emplace_back(column({.spacing = 8}, {sized(240, -1, new ZVHMeter(mono, "", ZVHMeterStyle::bridge, true)),
                                                  sized(240, -1, new ZVHMeter(mono, "", ZVHMeterStyle::mini))}));
        zones.emplace_back(sized(240, -1,
                                 new ZVZoneMeter(mono, page.text("My level", "Мой уровень"),
                                                 {page.text("Quiet", "Тихо"), page.text("Good", "Хорошо"),
                                                  page.text("Too loud", "Громко")})));
        leds.emplace_back(
            column({.spacing = 8},
                   {sized(240, 6, new ZVSegmentMeter(mono, {Qt::Horizontal, 24})),
                    sized(240, -1,
                          new ZVStereoSegmentMeter(stereo, {.axis = Qt::Horizontal, .segments = 30, .laneGap = 2}))}));
        upright.emplace_back(sized(
            -1, 160,
            new Panel(Plate{10, ZVColor::surface},
                      row({.spacing = 8, .padding = pad(14)},
                          {new ZVVMeterTicks, new ZVVMeter(stereo, ""), new ZVVMeter(stereo, "", ZVVMeterStyle::pro),
                           aligned(new ZVClipLamp(stereo), Qt::AlignTop), sized(6, -1, new ZVSegmentMeter(mono)),
                           new ZVStereoSegmentMeter(stereo)}))));
    }
    page.section("Bar meters", bars);
    page.section("Zone meter", zones);
    page.section("LED meters", leds);
    page.section("Upright meters and the clip lamp", upright);
}

GALLERY_PAGE(Meters, Rings) {
    const auto hero = [&](double db, ZVMicHero::Options options) {
        return new ZVMicHero(&page.keep<ZVMeterSource>(ZVMeterReading(db)), std::move(options));
    };
    page.section("Microphone: silent, singing, clipping, held, latched, muted, closed",
                 {hero(-120, {}), hero(-14, {}), hero(0, {}), hero(-24, {.holdProgress = 0.6}),
                  hero(-30, {.latched = true}), hero(0, {.muted = true}),
                  hero(0, {.muted = true, .quietWhenClosed = true})});

    std::vector<LayoutItem> rings;
    for (const double level : {0.0, 0.5, 1.0})
        rings.emplace_back(new ZVVoiceRingLayerView(&page.keep<ZVVoiceLevel>(0.1, level)));
    page.section("Voice ring", rings);

    std::vector<double> levels;
    levels.reserve(ZVSpectrum::bands);
    for (int band = 0; band < ZVSpectrum::bands; ++band)
        levels.push_back(0.7 - band * 0.008 + 0.12 * std::sin(band * 0.6));
    page.section("Analyzer", {sized(520, 140, new ZVAnalyzerLayer(levels))});
}

} // namespace
} // namespace zv
