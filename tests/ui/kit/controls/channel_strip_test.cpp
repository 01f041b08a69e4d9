#include "ui/kit/controls/channel_strip.h"

#include "support/views/pointer.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/controls/db_field.h"
#include "ui/kit/controls/gain_fader.h"
#include "ui/kit/controls/host_value.h"
#include "ui/kit/controls/pan_knob.h"
#include "ui/kit/design/control_laws.h"
#include "ui/kit/meters/segment_meter.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gmock/gmock.h>

namespace zv {
namespace {

using namespace test;
using testing::ElementsAre;

/// For a character without a key, xdotool borrows one and gives it back before a busy program has read it.
constexpr auto kKeymapWithMinusSign = R"(xkb_keymap {
    xkb_keycodes { include "evdev" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols { include "pc+us" key <AE11> { [ U2212 ] }; };
};)";

/// A strip whose fader travels 200 points.
struct Mixer {
    HostValue<double> db{-12};
    HostValue<int> pan{0};
    HostValue<bool> mute{false};
    HostValue<bool> solo{false};
    ZVStereoSource meter{ZVStereoReading(ZVMeterReading(-6))};
    QStringList edits;

    ZVChannelStrip* strip = new ZVChannelStrip(
        {.name = "Vocal",
         .db = db.binding(),
         .pan = pan.binding(),
         .mute = mute.binding(),
         .solo = solo.binding(),
         .meter = &meter,
         .labels = {"Volume", "Pan", "Mute", "Solo", "M", "S", "dB"},
         .onEditing = [this](const QString& key, bool editing) { edits << key + (editing ? '+' : '-'); }});
    ViewHost host{strip, QSize(76, 390)};
    ZVGainFader* fader = strip->findChild<ZVGainFader*>();
    ZVPanKnob* knob = strip->findChild<ZVPanKnob*>();
    ZVDBField* field = strip->findChild<ZVDBField*>();
    QLineEdit* editor = strip->findChild<QLineEdit*>();
    Pointer pointer;

    [[nodiscard]] double position() const { return ZVFaderLaw::position(db()); }
};

TEST(ChannelStrip, WorksWithARealPointerAndKeyboard) {
    if (!onRealDisplay()) return;
    const char* const display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(runCommand({"xkbcomp", "-w0", "-", display}, {}, kKeymapWithMinusSign).status, 0);
    Mixer mixer;
    // One process sends both clicks, so that a busy machine cannot part them; but Qt pairs no two of one millisecond.
    const Command doubleClick{"click", "--repeat", "2", "--delay", "5", "1"};

    movePointerTo(mixer.fader);
    xdotool({"mousedown", "1", "mousemove_relative", "--", "0", "-20", "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return mixer.edits.size() == 2; }));
    EXPECT_NEAR(mixer.position(), 0.726, 1e-9);
    movePointerTo(mixer.fader, QPoint(12, 200));
    xdotool(doubleClick);
    ASSERT_TRUE(spinUntil([&] { return mixer.db() == 0; }));

    movePointerTo(mixer.field);
    xdotool(doubleClick);
    ASSERT_TRUE(spinUntil([&] { return mixer.editor->hasFocus(); }));
    xdotool({"type", "−6,0 dB"});
    ASSERT_TRUE(spinUntil([&] { return mixer.editor->text() == u"−6,0 dB"; }));
    xdotool({"key", "Return"});
    ASSERT_TRUE(spinUntil([&] { return mixer.db() == -6; }));

    movePointerTo(mixer.knob, QPoint(17, 17));
    xdotool({"click", "4"});
    ASSERT_TRUE(spinUntil([&] { return mixer.pan() == 2; }));
    xdotool({"mousedown", "1", "mousemove_relative", "--", "0", "12", "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return mixer.pan() == -8 && mixer.edits.endsWith("pan-"); }));
    xdotool({"key", "Left"});
    EXPECT_TRUE(spinUntil([&] { return mixer.pan() == -9; }));
}

TEST(ChannelStrip, AHostsUpdateShowsAndNeverEchoes) {
    Mixer mixer;
    const QImage before = mixer.host.picture();
    mixer.db.value = 20;
    mixer.pan.value = 100;
    mixer.solo.value = true;
    EXPECT_FALSE(mixer.host.picture() == before);
    EXPECT_EQ(accessible(mixer.knob).text(QAccessible::Value), "R63");
    EXPECT_TRUE(accessible(findNamed(mixer.strip, "Solo")).state().selected);
    EXPECT_EQ(mixer.db.writes.size() + mixer.pan.writes.size() + mixer.solo.writes.size() + mixer.edits.size(), 0U);
}

TEST(ChannelStrip, MuteDarkensTheMeterAndKeepsTheVolume) {
    Mixer mixer;
    const QPoint lowestSegment(48, 216);
    EXPECT_EQ(mixer.host.colorAt(mixer.fader, lowestSegment), ZVMeterZones::green.hex);
    mixer.pointer.click(findNamed(mixer.strip, "Mute"));
    EXPECT_EQ(mixer.host.colorAt(mixer.fader, lowestSegment), ZVVantrell::meterOff.hex);
    EXPECT_TRUE(mixer.db.writes.empty());
}

TEST(GainFader, FollowsThePointerFromWhereThePressBegan) {
    Mixer mixer;
    ASSERT_EQ(mixer.fader->height(), 240);
    mixer.pointer.moveTo(mixer.fader, QPoint(40, 230)).press();
    EXPECT_DOUBLE_EQ(mixer.db(), -12);
    mixer.pointer.moveBy(0, -400);
    EXPECT_EQ(mixer.db(), 6);
    mixer.pointer.moveBy(0, 800);
    EXPECT_EQ(mixer.db(), -120);
    mixer.pointer.moveBy(0, -380).release();
    EXPECT_NEAR(mixer.position(), 0.526, 1e-9);
    QTest::keyClick(mixer.fader, Qt::Key_Right);
    EXPECT_NEAR(mixer.position(), 0.536, 1e-9);
    EXPECT_EQ(mixer.edits.join(' '), "vol+ vol-");
}

TEST(GainFader, ResetsOnADoubleClickOrAnAltPress) {
    const struct {
        const char* what;
        std::function<void(Pointer&)> act;
        bool resets;
        int edits;
    } cases[] = {
        {"400 ms apart", [](Pointer& p) { p.click().wait(400).click(); }, true, 4},
        {"401 ms apart", [](Pointer& p) { p.click().wait(401).click(); }, false, 4},
        {"a drag between", [](Pointer& p) { p.click().dragBy(3, 0).click(); }, false, 6},
        {"Alt, then a move", [](Pointer& p) { p.press(Qt::AltModifier).moveBy(0, 30).release(); }, true, 0},
    };
    for (const auto& c : cases) {
        Mixer mixer;
        c.act(mixer.pointer.moveTo(mixer.fader));
        EXPECT_EQ(mixer.db() == 0, c.resets) << c.what;
        EXPECT_EQ(mixer.edits.size(), c.edits) << c.what;
    }
}

TEST(GainFader, EndsItsEditWhenItIsHiddenInMidDrag) {
    Mixer mixer;
    mixer.pointer.moveTo(mixer.fader).press().moveBy(0, -10);
    mixer.strip->hide();
    mixer.pointer.moveBy(0, -10).release();
    EXPECT_EQ(mixer.edits.join(' '), "vol+ vol-");
    EXPECT_NEAR(mixer.position(), 0.676, 1e-9);
}

TEST(GainFader, ThinsItsScaleAndReportsItToAProbe) {
    EXPECT_THAT(ZVGainFader::visibleTicks(40), ElementsAre(6, 0, -6, -18, -30, -50, -90));
    EXPECT_THAT(ZVGainFader::visibleLabels(40), ElementsAre(0, -24, -90));
    std::vector<double> labels;
    Mixer mixer;
    setEnvironment(mixer.strip, &Environment::zvFaderScaleProbe,
                   ZVFaderScaleProbe{[&](double, const auto& shown) { labels = shown; }});
    EXPECT_EQ(labels.size(), 7U);
    mixer.host.resizeContent({76, 270});
    EXPECT_THAT(labels, ElementsAre(0, -12, -24, -40, -90));
}

TEST(GainFader, ShowsABubbleInPlaceOfTheFieldWhenNumbersAreOff) {
    Mixer mixer;
    setEnvironment(mixer.strip, &Environment::zvShowNumbers, false);
    settleViews();
    EXPECT_FALSE(mixer.field->isVisible());
    const int capY = qRound(20 + (mixer.fader->height() - 40) * (1 - mixer.position()));
    const auto bubbleShows = [&] { return mixer.host.colorAt(mixer.fader, {-6, capY - 38}) == ZVVantrell::well.hex; };
    mixer.pointer.moveTo(mixer.fader).press();
    EXPECT_TRUE(bubbleShows());
    mixer.pointer.release();
    EXPECT_FALSE(bubbleShows());
}

TEST(GainFader, LeavesNoTraceOfWhatItDrewOutsideItsBounds) {
    HostValue<double> db{6};
    auto* fader = new ZVGainFader("", db.binding(), {.axis = ZVGainFader::Axis::horizontal});
    ViewHost host(box(row({.padding = pad(20)}, {fader})));
    setEnvironment(&host, &Environment::zvShowNumbers, false);
    const auto screenIsCurrent = [&] {
        const QImage onScreen = host.screen()->grabWindow(host.winId()).toImage();
        return onScreen.convertToFormat(QImage::Format_RGB32) == host.picture();
    };

    Pointer pointer;
    pointer.moveTo(fader).press().moveBy(-30, 0).moveBy(-30, 0);
    EXPECT_TRUE(spinUntil(screenIsCurrent));
    pointer.release();
    db.value = -120;
    settleViews();
    host.resizeContent({320, 120});
    EXPECT_TRUE(spinUntil(screenIsCurrent));
}

TEST(DBField, CommitsWhatParsesUnlessCancelled) {
    const auto key = [](Qt::Key code) {
        return [code](Mixer& mixer) { QTest::keyClick(mixer.host.windowHandle(), code); };
    };
    const struct {
        const char* typed;
        std::function<void(Mixer&)> end;
        std::vector<double> writes;
    } cases[] = {
        {"−6,0 dB", key(Qt::Key_Return), {-6}},
        {"12", key(Qt::Key_Tab), {6}},
        {"loud", key(Qt::Key_Return), {}},
        {"-3", key(Qt::Key_Escape), {}},
        {"-100", [](Mixer& mixer) { mixer.pointer.click(findNamed(mixer.strip, "Solo")); }, {-120}},
    };
    for (const auto& c : cases) {
        Mixer mixer;
        setEnvironment(mixer.strip, &Environment::locale, QLocale::Russian);
        mixer.pointer.click(mixer.field).wait(50).click();
        ASSERT_EQ(mixer.editor->text(), "−12,0");
        mixer.editor->insert(c.typed);
        c.end(mixer);
        EXPECT_EQ(mixer.db.writes, c.writes) << c.typed;
        EXPECT_FALSE(mixer.field->isEditing()) << c.typed;
    }
}

TEST(PanKnob, AddsUpSmallScrollsAndCentresOnADoubleClick) {
    Mixer mixer;
    mixer.pointer.moveTo(mixer.knob, QPoint(17, 17)).wheel(3.0 / 8);
    EXPECT_TRUE(mixer.pan.writes.empty());
    mixer.pointer.wheel(3.0 / 8).wheel(2.0 / 8);
    EXPECT_THAT(mixer.pan.writes, ElementsAre(1, 2));
    mixer.pointer.dragBy(0, 200);
    EXPECT_EQ(mixer.pan(), -64);
    mixer.pointer.moveTo(mixer.knob, QPoint(17, 17)).click().wait(300).click();
    EXPECT_EQ(mixer.pan(), 0);
    EXPECT_EQ(mixer.edits.join(' '), "pan+ pan- pan+ pan- pan+ pan-");
}

} // namespace
} // namespace zv
