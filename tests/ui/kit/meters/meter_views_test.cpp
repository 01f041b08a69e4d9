#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/bar_meters.h"
#include "ui/kit/meters/layer_batch.h"
#include "ui/kit/meters/mic_hero.h"
#include "ui/kit/meters/platform.h"
#include "ui/kit/meters/render.h"
#include "ui/kit/meters/zone_meter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(BarMeter, DrawsItsReadingOnceAndKeepsItWhenTheSourceGoes) {
    auto source = std::make_unique<ZVMeterSource>();
    auto* bar = new ZVHMeterLayerView(source.get(), "Mic");
    test::ViewHost host(bar, QSize(200, 12));
    const auto draws = ZVMeterStats::draws;
    source->feed(ZVMeterReading(-12, {}, -6));
    source->feed(ZVMeterReading(-12, {}, -6));
    EXPECT_EQ(ZVMeterStats::draws, draws + 1);
    source.reset();

    const ZVBitmap picture = bar->snapshot(2).value();
    EXPECT_EQ(picture.width(), 400);
    EXPECT_EQ(picture.hex(2 * 30, 12), "#5FB85A");
    EXPECT_TRUE(picture.matches(2 * 33, 12, ZVPalette::meterGap)) << "between two segments";
    EXPECT_TRUE(picture.matches(2 * 127, 12, ZVPalette::meterGap)) << "under the cover";
    EXPECT_TRUE(picture.matches(2 * 154, 12, ZVPalette::text)) << "the held peak";
    EXPECT_EQ(bar->accessibility().value, "−12.0");
}

TEST(ZoneMeter, NamesTheZoneOfTheAverageNotOfThePeak) {
    ZVMeterSource source(ZVMeterReading(0, -50));
    auto* meter = new ZVZoneMeter(&source, "Level", {"Quiet", "Good", "Loud"});
    test::ViewHost host(meter, QSize(300, 70));
    EXPECT_EQ(meter->accessibility().value, "Quiet");
    source.feed(ZVMeterReading(0, -20));
    test::settleViews();
    EXPECT_NE(test::findNamed(meter, "Good"), nullptr);
}

TEST(MicHero, PressAndReleaseAlternateHoweverThePressEnds) {
    ZVMeterSource source(ZVMeterReading(0));
    Observable<bool> muted{false};
    QString calls;
    auto* hero = new ZVMicHero(
        &source,
        {.muted = [&] { return muted(); }, .onPress = [&] { calls += "v"; }, .onRelease = [&] { calls += "^"; }});
    test::ViewHost host(hero);
    test::Pointer pointer;
    pointer.moveTo(&hero->button(), QPoint(2, 2)).click();
    EXPECT_EQ(calls, "") << "outside the disc";
    pointer.moveTo(hero).dragBy(70, 0);
    hero->button().accessibility().press();
    pointer.moveTo(hero).press();
    hero->hide();
    EXPECT_EQ(calls, "v^v^v^");
    pointer.release();

    EXPECT_TRUE(hero->ring().litTicks().all());
    muted = true;
    settle();
    EXPECT_TRUE(hero->ring().litTicks().none());
}

TEST(Render, MeasuresWrappedHeightsAndFindsCutTexts) {
    Label label("A line that needs some room");
    EXPECT_FALSE(ZVRender::truncation(label, {400, 40}));
    EXPECT_EQ(ZVRender::truncation(label, {60, 40}).value().width(), 60);
    EXPECT_FALSE(ZVRender::image(label, {0, 40}));

    WrappingText text("A text that wraps onto several lines when it gets little room");
    EXPECT_EQ(ZVRender::settingsWindow(text, 100, 2)->height(), 2 * text.heightForWidth(100));
}

TEST(Bitmap, ComparesColoursWithinATolerance) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 128));
    const ZVBitmap plain = ZVBitmap::from(image).value();
    image.setPixelColor(1, 1, QColor(250, 0, 128));
    image.setPixelColor(3, 2, QColor(255, 9, 128));
    const ZVBitmap marked = ZVBitmap::from(image).value();

    EXPECT_EQ(marked.hex(-5, -5), "#FF0080");
    EXPECT_EQ(marked.hex(9, 9), "#FF0980");
    EXPECT_EQ(plain.maxDifference(marked), 9);
    EXPECT_EQ(plain.diffBox(marked), QRect(1, 1, 3, 2));
    EXPECT_EQ(plain.diffBox(marked, 5), QRect(3, 2, 1, 1));
    EXPECT_FALSE(plain.diffBox(marked, 9));
    EXPECT_EQ(plain.diffBox(ZVBitmap::from(image.copy(0, 0, 2, 2)).value()), QRect(0, 0, 4, 3));
    EXPECT_TRUE(plain.png()->startsWith("\x89PNG"));
}

TEST(OnExit, RunsOncePerPressOfEscapeInAChild) {
    auto* field = new QLineEdit;
    View* editor = box(row({}, {field}));
    test::ViewHost host(editor);
    int exits = 0;
    zvOnExit(editor, [&] { ++exits; });
    for (const bool repeated : {false, true}) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {}, {}, repeated);
        QApplication::sendEvent(field, &escape);
    }
    EXPECT_EQ(exits, 1);
}

} // namespace
} // namespace zv
