#include "support/qt/manual_clock.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/controls/buttons.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/controls/dial_knob.h"
#include "ui/kit/controls/host_value.h"
#include "ui/kit/controls/knob.h"
#include "ui/kit/controls/notices.h"
#include "ui/kit/controls/popup.h"
#include "ui/kit/controls/sliders.h"
#include "ui/kit/controls/talk_buttons.h"
#include "ui/kit/controls/toggles.h"

#include <QMenu>
#include <QTest>
#include <gmock/gmock.h>

#include <cmath>

namespace zv {
namespace {

using namespace test;
using testing::DoubleEq;
using testing::ElementsAre;

TEST(Controls, GrowToTheMinimumHitSizeOfTheirHost) {
    HostValue<bool> flag{false};
    HostValue<double> value{0};
    const struct {
        QWidget* control;
        QSize natural;
        QSize grown;
    } cases[] = {
        {new ZVSwitch("", flag.binding()), {40, 22}, {44, 44}},
        {new ZVVantrellSwitch("", flag.binding()), {36, 20}, {36, 44}},
        {new ZVCheckbox("", flag.binding()), {24, 16}, {24, 44}},
        {new ZVCapsuleButton("", {}), {28, 36}, {28, 44}},
        {new ZVKnob("", value.binding(), 0.1), {36, 36}, {44, 44}},
        {new ZVSegmented<bool>("", {{false, ""}, {true, ""}}, flag.binding()), {64, 36}, {64, 50}},
        {new ZVIconButton(ZVIcon::mic, "", ZVIconButton::Size::strip, {}), {36, 36}, {36, 36}},
    };
    for (const auto& c : cases) {
        ViewHost host(box(row({}, {c.control, stretch()})), QSize(200, 100));
        EXPECT_EQ(c.control->size(), c.natural) << c.control->metaObject()->className();
        setEnvironment(&host, &Environment::zvMinHit, 44);
        settleViews();
        EXPECT_EQ(c.control->size(), c.grown) << c.control->metaObject()->className();
    }
}

TEST(Toggle, ShowsWhatTheHostKeptAndIgnoresClicksWhileDisabled) {
    std::vector<bool> refused;
    auto* control = new ZVSwitch("Click", {[] { return false; }, [&](bool on) { refused.push_back(on); }});
    ViewHost host(control);
    Pointer().click(control).wait(1000).click();
    control->setEnabled(false);
    Pointer().click(control);
    accessible(control).actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_THAT(refused, ElementsAre(true, true));
    EXPECT_EQ(accessible(control).role(), QAccessible::CheckBox);
    EXPECT_FALSE(accessible(control).state().checked);
}

TEST(RoundActions, MissClicksInTheirCorners) {
    std::string log;
    auto* talk = new ZVTalkButton(ZVTalkState::normal, "", [&] { log += "click "; });
    auto* mic = new ZVTalkMicButton(false, false, "", [&] { log += "press "; }, [&] { log += "release"; });
    ViewHost host(box(row({}, {talk, mic})));
    Pointer().moveTo(talk, QPoint(3, 3)).click().moveTo(mic, QPoint(3, 3)).click().click(talk).click(mic);
    EXPECT_EQ(log, "click press release");
}

TEST(Segmented, WritesOnEveryClickAndTakesTwoOrThreeOptions) {
    HostValue<int> mode{7};
    auto* control = new ZVSegmented<int>("Mode", {{1, "One"}, {2, "Two"}}, mode.binding());
    ViewHost host(control);
    QWidget* two = findNamed(control, "Two");
    EXPECT_FALSE(accessible(two).state().selected);
    Pointer().click(two).wait(1000).click();
    EXPECT_THAT(mode.writes, ElementsAre(2, 2));
    EXPECT_TRUE(accessible(two).state().selected);
    EXPECT_THROW(ZVSegmented<int>("", {{1, "One"}}, mode.binding()), std::invalid_argument);
}

TEST(Knob, ContinuesFromAValueThatTheHostChangesInMidDrag) {
    HostValue<double> value{0};
    auto* knob = new ZVKnob("", value.binding(), 0.25);
    ViewHost host(knob);
    Pointer pointer;
    pointer.moveTo(knob).press().moveBy(0, -300).moveBy(0, 75);
    EXPECT_DOUBLE_EQ(value(), 0.5);
    value.value = 0.2;
    pointer.moveBy(0, -15).release();
    EXPECT_DOUBLE_EQ(value(), 0.3);
    value.value = NAN;
    QTest::keyClick(knob, Qt::Key_Up);
    EXPECT_EQ(value(), 0);
}

TEST(Sliders, JumpToThePointerAndStepAlongTheirOwnAxis) {
    HostValue<double> value{0};
    auto* slider = sized(200, -1, new ZVSlider("", value.binding(), 0.5));
    auto* fader = sized(-1, 200, new ZVFader("", value.binding(), 0.5));
    ViewHost host(box(row({}, {slider, fader})));
    Pointer().moveTo(slider, QPoint(50, 5)).dragBy(400, 0).moveTo(fader, QPoint(5, 50)).click();
    for (const auto key : {Qt::Key_Left, Qt::Key_Down}) QTest::keyClick(fader, key);
    accessible(slider).actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_THAT(value.writes, ElementsAre(0.25, 1, 0.75, 0.25, 0));
}

TEST(DialKnob, SwapsItsNameButtonForTheValueWhileDragged) {
    HostValue<double> value{0.25};
    int opened = 0;
    std::vector<bool> edits;
    auto* dial = new ZVDialKnob("Reverb", value.binding(),
                                {.onEditing = [&](bool on) { edits.push_back(on); }, .onLabel = [&] { ++opened; }});
    ViewHost host(dial);
    auto* name = dial->findChild<ZVNameButton*>();
    const QSize resting = dial->size();

    Pointer pointer;
    pointer.moveTo(dial, QPoint(resting.width() / 2, 22)).wheel(2).press().moveBy(0, -400).moveBy(0, 360);
    EXPECT_FALSE(name->isVisible());
    EXPECT_EQ(dial->size(), resting);
    pointer.release().click(name);
    EXPECT_THAT(value.writes, ElementsAre(DoubleEq(0.35), DoubleEq(0.35), 1, DoubleEq(0.6)));
    EXPECT_THAT(edits, ElementsAre(true, false));
    EXPECT_EQ(opened, 1);
}

TEST(DialKnob, RunsATimerOnlyWhileItsRingShows) {
    ManualClock clock;
    ZVMixReduction reduction;
    HostValue<double> value{0};
    auto* dial = new ZVDialKnob("", value.binding(), {.ring = &reduction, .clock = &clock});
    ViewHost host(dial);
    const QImage resting = host.picture();
    EXPECT_EQ(clock.pendingTimers(), 0U);

    reduction.feed(6);
    clock.advance(1);
    EXPECT_FALSE(host.picture() == resting);
    dial->hide();
    EXPECT_EQ(clock.pendingTimers(), 0U);
    dial->show();
    reduction.feed(0);
    clock.advance(3);
    EXPECT_TRUE(host.picture() == resting);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(Popup, PicksByPositionAndOpensOnlyWhenLive) {
    std::vector<int> picked;
    Observable<bool> enabled{false};
    auto* popup = new ZVPopup<int>("Same", ZVPopup<int>::Options{{1, "R&B"}, {2, "R&B"}}, enabled, 160,
                                   [&](int value) { picked.push_back(value); });
    ViewHost host(popup);
    Pointer().click(popup);
    EXPECT_EQ(popup->findChild<QMenu*>(), nullptr);

    enabled = true;
    Pointer().click(popup);
    auto* menu = popup->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(1)->iconText(), "R&B");
    menu->setActiveAction(menu->actions().at(1));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_THAT(picked, ElementsAre(2));
}

TEST(HintCard, ReportsEachTickAndMayBeRemovedInReturn) {
    int ticks = 0;
    QPointer<ZVHintCard> card;
    card = new ZVHintCard("Advice", "Do it", "Never", {}, [&] {
        if (++ticks == 2) delete card;
    });
    ViewHost host(card);
    Pointer pointer;
    pointer.click(findNamed(card, "Never")).wait(1000).click();
    EXPECT_EQ(ticks, 1);
    pointer.wait(1000).click();
    EXPECT_TRUE(card.isNull());
}

TEST(RecordPlate, KeepsItsWidthAsTheTimeRuns) {
    Observable<QString> time{"00:09"};
    auto* plate = new ZVRecordPlate(time);
    ViewHost host(plate, QSize(300, 60));
    const QRect before = plate->geometry();
    time = "11:11";
    settleViews();
    EXPECT_EQ(plate->geometry(), before);
    EXPECT_EQ(accessible(plate).text(QAccessible::Name), "11:11");
    EXPECT_EQ(accessible(plate).childCount(), 0);
}

} // namespace
} // namespace zv
