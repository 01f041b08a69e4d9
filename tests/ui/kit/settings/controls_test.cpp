#include "support/qt/manual_clock.h"
#include "support/views/gallery.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_gain_slider.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_level.h"
#include "ui/kit/settings/settings_status.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

namespace zv {
namespace {

void pressKey(QWidget* widget, Qt::Key key) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, {});
        QApplication::sendEvent(widget, &event);
    }
}

TEST(SettingsControls, MoveOnlyWhenTheHostWritesBack) {
    QString writes;
    auto* toggle =
        new ZVSettingsSwitch("Mirror", {[] { return true; }, [&](bool on) { writes += on ? "on " : "off "; }});
    const Binding<QString> side{[] { return "l"; }, [&](const QString& value) { writes += value + ' '; }};
    auto* segment = new ZVSettingsSegment("Side", side, {{"l", "Left"}, {"r", "Right"}});
    test::ViewHost host(box(row({}, {toggle, segment})));
    const QImage before = host.picture();

    test::Pointer().click(toggle).click(test::findNamed(segment, "Right")).click(test::findNamed(segment, "Left"));
    EXPECT_EQ(writes, "off r l ");
    EXPECT_EQ(host.picture(), before);
}

TEST(SettingsPopup, ReadsOutTheValueOnItsFaceAsText) {
    Observable<QString> shown{"Duo"};
    auto* popup = new ZVSettingsPopup<int>({.label = "Input device", .value = shown, .options = {}, .pick = {}});
    auto* keys = new ZVKeyField({.label = "Talk", .text = "T"});
    test::ViewHost host(box(row({}, {popup, keys})));
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(popup);
    QAccessibleTextInterface* text = described->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(described->text(QAccessible::Name), "Input device");
    EXPECT_EQ(text->text(0, -1), "Duo");
    shown = "Duo (not connected)";
    EXPECT_EQ(text->text(0, -1), "Duo (not connected)");
    EXPECT_EQ(text->text(4, 7), "(no");
    EXPECT_EQ(text->characterCount(), 19);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(keys)->textInterface(), nullptr) << "only a pop-up reads as text";
}

TEST(SettingsLockable, ShutsOutEveryKindOfInputAndDimsOnce) {
    Observable<bool> locked{true};
    Observable<bool> on{true};
    Observable<double> gain{0};
    auto* toggle = new ZVSettingsSwitch("Mirror", bindTo(on));
    auto* disabled = new ZVSettingsSwitch("Other", test::constant(true), false);
    auto* slider = new ZVSettingsGainSlider({"Gain", bindTo(gain), -12, 12, "0 dB"});
    auto* block = sized(20, 20, new Panel(Plate{.fill = ZVVantrell::selection}));
    test::ViewHost host(new ZVSettingsLockable([&] { return locked(); }, {toggle, disabled, slider, block}));

    test::Pointer().click(toggle);
    toggle->setFocus();
    EXPECT_FALSE(toggle->hasFocus());
    pressKey(toggle, Qt::Key_Space);
    toggle->accessibility().press();
    pressKey(&slider->track(), Qt::Key_Right);
    slider->track().accessibility().range->set(3);
    EXPECT_TRUE(on());
    EXPECT_EQ(gain(), 0);

    const QPoint onTrack(8, 10);
    const int dimmedRed = ZVColor::bg.mixed(ZVVantrell::selection, kSettingsDimmed).bytes()[0];
    for (QWidget* widget : std::initializer_list<QWidget*>{toggle, disabled, block}) {
        EXPECT_NEAR(host.colorAt(widget, onTrack) >> 16, dimmedRed, 1);
    }

    locked = false;
    test::settleViews();
    EXPECT_EQ(host.colorAt(toggle, onTrack), ZVVantrell::selection.hex);
    pressKey(toggle, Qt::Key_Space);
    EXPECT_FALSE(on());
    EXPECT_FALSE(disabled->isEnabled());
}

TEST(SettingsRow, ControlsLineUpWhateverTheLabelAndFollowTheColumnsWidth) {
    auto* first = sized(50, 28, new View);
    auto* second = sized(50, 28, new View);
    auto* hint = new ZVSettingsHint("A hint");
    auto* wrapped = new ZVSettingsRow("A label that is far too long for its column to hold on two lines", {second});
    View* page =
        box(column({}, {new ZVSettingsRow("Short", {first}), wrapped, new ZVSettingsIndented(hint), stretch()}));
    test::ViewHost host(page, QSize(500, 300));
    EXPECT_GT(wrapped->height(), 40);

    for (const int labelWidth : {132, 200}) {
        setEnvironment(page, &Environment::zvSettingsLabelWidth, labelWidth);
        test::settleViews();
        for (const QWidget* control : std::initializer_list<QWidget*>{first, second, hint}) {
            EXPECT_EQ(control->mapTo(page, QPoint()).x(), labelWidth + 14);
        }
    }
}

TEST(GainSlider, FollowsDragsKeysAndADoubleClickWithinItsRange) {
    Observable<double> gain{0};
    auto* slider = new ZVSettingsGainSlider({"Gain", bindTo(gain), -12, 12, "0 dB"});
    test::ViewHost host(slider);
    test::Pointer pointer;
    pointer.moveTo(&slider->track(), QPoint(130, 13)).press();
    EXPECT_EQ(gain(), 1.0);
    pointer.moveBy(-150, 0);
    EXPECT_EQ(gain(), -12);
    pointer.moveBy(258, 0).release();
    EXPECT_EQ(gain(), 11.8);
    pressKey(&slider->track(), Qt::Key_Right);
    EXPECT_EQ(gain(), 12);
    pressKey(&slider->track(), Qt::Key_Left);
    EXPECT_EQ(gain(), 11.5);
    pointer.wait(1000).click().wait(100).click();
    EXPECT_EQ(gain(), 0);
}

TEST(SettingsLevel, WordsAndSegmentsChangeAtTheirBounds) {
    using ZVSettingsLevel::Word;
    const std::pair<std::optional<double>, Word> cases[] = {{{}, Word::silence}, {-40.01, Word::silence},
                                                            {-40, Word::quiet},  {-30, Word::good},
                                                            {-6, Word::good},    {-5.99, Word::loud}};
    for (const auto& [db, word] : cases) EXPECT_EQ(ZVSettingsLevel::word(db), word);
    EXPECT_TRUE(ZVSettingsLevel::lit(0, -46.5));
    EXPECT_FALSE(ZVSettingsLevel::lit(15, -1.51));
    EXPECT_EQ(ZVSettingsLevel::color(14), ZVVantrell::amber);
}

TEST(ShownLevel, WakesItsObserversOnceForEachSegment) {
    test::ManualClock time;
    ZVMeterClock clock(time);
    ZVShownLevel level(clock);
    level.source.feed(ZVMeterReading(0), time.uptime());
    int changes = 0;
    const Observation bar(whenChanged([&] { return level.db(); }, [&](const auto&) { ++changes; }));
    level.source.feed(ZVMeterReading::silent, time.uptime());
    time.advance(12);
    EXPECT_EQ(changes, ZVSettingsLevel::segments);
}

TEST(SettingsStatus, OffersRetryOnlyForSomethingLostThatIsNotBeingSought) {
    using Kind = ZVSettingsStatus::Kind;
    Observable<Kind> kind{Kind::ok("Fine")};
    int retries = 0;
    test::ViewHost host(new ZVSettingsStatus([&] { return kind(); }, [&] { ++retries; }), QSize(400, 40));
    auto* button = host.findChild<Button*>();
    EXPECT_FALSE(button->isVisible());
    for (const bool searching : {true, false}) {
        kind = Kind::lost("Gone", "Retry", searching);
        test::settleViews();
        test::Pointer().click(button);
    }
    EXPECT_EQ(retries, 1);
}

TEST(SettingsTexts, InitialsAndModifierGlyphs) {
    const std::pair<const char*, const char*> names[] = {
        {"  ёж ", "Ё"}, {" \t", "?"}, {"👩‍🎤 Kim", "👩‍🎤"}, {"ßa", "SS"}};
    for (const auto& [name, initial] : names) EXPECT_EQ(ZVSettingsAvatar::initial(name), initial);
    EXPECT_EQ(ZVKeyText::modifiers(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier), "⇧⌘");
}

} // namespace
} // namespace zv
