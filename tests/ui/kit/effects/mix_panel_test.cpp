#include "ui/kit/effects/mix_panel.h"

#include "support/qt/spin.h"
#include "support/views/gallery.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/controls/channel_strip.h"
#include "ui/kit/controls/gain_fader.h"
#include "ui/kit/controls/value_field.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/effects/fx_host.h"
#include "ui/kit/meters/spectrum_source.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <utility>

namespace zv::test {
namespace {

ZVPresetBar::Labels presetLabels() {
    const auto name = [](int slot) { return QString("Preset %1").arg(slot); };
    return {"Save", name, name, "loaded", "changed"};
}

QWidget* openPopover() {
    settleViews();
    return QApplication::activePopupWidget();
}

void press(QWidget* root, const QString& name) {
    static_cast<Button*>(findNamed(root, name))->click();
    settleViews();
}

/// The sound drawer's panel: presets, effects and four strips.
ZVMixPanel* fourStrips(FxHost& fx, bool isShort) {
    ZVMixPanel::Options options{.title = "My sound",
                                .presets = ZVMixPanel::Presets{&fx.pad, presetLabels(), "Hint"},
                                .fx = new ZVMixFxRow(fx.rowOptions()),
                                .isShort = isShort,
                                .trailing = sized(28, 28, new View)};
    for (int count = 0; count < 4; ++count) {
        options.strips.push_back(new ZVChannelStrip(
            {"Playback", constant(0.0), constant(0), constant(false), constant(false), nullptr, false, {}}));
    }
    return new ZVMixPanel(options);
}

TEST(MixFxRow, ThePopoversReachEveryParameter) {
    FxHost fx;
    ViewHost host(new ZVMixFxRow(fx.rowOptions()), QSize(328, 74));
    for (const ZVMixGroup group : kAllMixGroups) {
        fx.written.clear();
        fx.open = group;
        QWidget* popover = openPopover();
        ASSERT_TRUE(popover);
        ASSERT_EQ(fx.open(), group) << "the pop-over that closed took this one with it";
        for (ValueField* field : popover->findChildren<ValueField*>()) Pointer().moveTo(field).wheel(2);
        for (const char* choice : {"Hall", "Ping-pong", "Low · Bell", "High · Bell"}) {
            if (findNamed(popover, choice)) press(popover, choice);
        }
        fx.clock.advance(1);
        for (const QString& key : fx.written) EXPECT_TRUE(allKeys(group).contains(key)) << key.toStdString();
    }
    for (const QString& key : ZVFxPresets::keys())
        EXPECT_NE(fx.values->at(key), ZVFxPresets::defaults().at(key)) << key.toStdString();
}

TEST(MixFxRow, TheAnalyzerRunsOnlyWhileTheEqIsOpen) {
    FxHost fx;
    ZVSpectrumSource spectrum(true, [](bool) {}, fx.clock);
    ZVMixFxRow::Options options = fx.rowOptions();
    options.spectrum = &spectrum;
    ViewHost host(new ZVMixFxRow(options), QSize(328, 74));
    Pointer().moveTo(findNamed(&host, "EQ")).moveBy(0, -40).click(); // On the small curve.
    ASSERT_EQ(fx.open(), ZVMixGroup::eq);
    QWidget* popover = openPopover();
    EXPECT_TRUE(spectrum.isSubscribed());

    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(openPopover());
    EXPECT_EQ(fx.open(), std::nullopt);
    EXPECT_FALSE(spectrum.isSubscribed());
}

TEST(MixFxRow, ResetsABlockToTheOwnDefaultsOrElseTheFactorys) {
    FxHost fx;
    ViewHost host(new ZVMixFxRow(fx.rowOptions()), QSize(328, 74));
    fx.write("rv_decay", 0.2);
    fx.write("delay", 0.7);
    fx.open = ZVMixGroup::reverb;
    QWidget* popover = openPopover();
    press(popover, "Set as default");
    fx.write("rv_decay", 0.9);
    settleViews();
    press(popover, "Reset");
    EXPECT_EQ(fx.values->at("rv_decay"), 0.2);

    press(popover, "Forget my default");
    press(popover, "Reset");
    EXPECT_EQ(fx.values->at("rv_decay"), ZVFxPresets::defaults().at("rv_decay"));
    EXPECT_EQ(fx.values->at("delay"), 0.7);
}

TEST(PresetBar, LoadsOnAClickSavesOnAHoldAndTicksOnlyMeanwhile) {
    FxHost fx;
    auto* bar = new ZVPresetBar(fx.pad, presetLabels(), fx.clock);
    ViewHost host(bar, QSize(328, 26));
    Pointer pointer;
    pointer.click(findNamed(bar, "Preset 2"));
    EXPECT_EQ(fx.values->at("reverb"), 0.15);
    pointer.moveTo(findNamed(bar, "Preset 1")).dragBy(0, 22);
    EXPECT_EQ(fx.pad.loaded(), 2) << "released too far outside";
    pointer.moveTo(findNamed(bar, "Preset 1")).press().moveTo(findNamed(bar, "Preset 3")).moveBy(0, 17).release();
    EXPECT_EQ(fx.pad.loaded(), 3);

    pointer.moveTo(findNamed(bar, "Preset 1")).press();
    fx.clock.advance(0.9);
    EXPECT_EQ(fx.pad.presets().values(1).at("reverb"), 0.45);
    pointer.release();
    fx.clock.advance(1);
    EXPECT_EQ(fx.clock.pendingTimers(), 0);

    pointer.click(findNamed(bar, "Save"));
    ASSERT_TRUE(fx.pad.armed());
    QTest::keyClick(&host, Qt::Key_Escape);
    EXPECT_FALSE(fx.pad.armed());
    pointer.click(findNamed(bar, "Save"));
    bar->hide();
    EXPECT_FALSE(fx.pad.animating());
}

TEST(MixPanel, FitsTheSmallestWindowWithFourStrips) {
    for (const ZVLang lang : kAllLangs) {
        FxHost fx;
        fx.strings = ZVMixStrings::forLang(lang);
        ZVMixPanel* panel = fourStrips(fx, false);
        ViewHost host(panel, QSize(360, 424));
        EXPECT_LE(panel->sizeHint().height(), 424);
        EXPECT_LE(panel->minimumSizeHint().width(), 360);
    }
}

// A window on a small screen, at a large scale, leaves the drawer lower than the panel's least height.
TEST(MixPanel, LowerThanItsContentScrollsAndLaysNoControlOverAnother) {
    struct Case {
        const char* what;
        int height;
        bool isShort;
        bool scrolls;
    };
    const Case cases[] = {
        {"the smallest window", 424, false, false},
        {"a short stage", 359, true, false},
        {"a screen of 512 points at scale 1.5", 280, true, true},
        {"a long form in a low frame", 240, false, true},
    };
    for (const Case& c : cases) {
        FxHost fx;
        ZVMixPanel* panel = fourStrips(fx, c.isShort);
        ViewHost host(panel, QSize(360, c.height));
        settleViews();
        for (const ZVChannelStrip* strip : panel->findChildren<ZVChannelStrip*>()) {
            EXPECT_GE(strip->height(), strip->minimumSizeHint().height()) << c.what;
            std::vector<QRect> controls;
            for (const QWidget* child : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!child->isVisible() || child->geometry().isEmpty()) continue;
                for (const QRect& other : controls)
                    EXPECT_FALSE(other.intersects(child->geometry()))
                        << c.what << ": " << child->metaObject()->className();
                controls.push_back(child->geometry());
            }
        }
        const auto* scroller = panel->findChild<QScrollArea*>();
        EXPECT_EQ(scroller && scroller->verticalScrollBar()->maximum() > 0, c.scrolls) << c.what;
    }
}

// Whichever way the keyboard comes to a control of a scrolled drawer, the control comes into view: Tab and Shift+Tab
// from within, and from the controls before and after the drawer.
TEST(MixPanel, ScrollsTheControlThatTheKeyboardReachesIntoView) {
    FxHost fx;
    ZVMixPanel* panel = fourStrips(fx, false);
    auto* before = sized(60, 20, new Button);
    auto* after = sized(60, 20, new Button);
    ViewHost host(box(column({}, {before, sized(360, 240, panel), after})));
    ASSERT_TRUE(spinUntil([&] { return host.isActiveWindow(); }));
    settleViews();
    const auto* scroller = panel->findChild<QScrollArea*>();
    ASSERT_TRUE(scroller && scroller->verticalScrollBar()->maximum() > 0) << "the drawer scrolls";
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(host.windowHandle(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settleViews();
        return QApplication::focusWidget();
    };
    const auto inView = [&](const QWidget* control) {
        const QRect shown(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
        return scroller->viewport()->rect().contains(shown);
    };
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        // The drawer scrolled to the far end from where the keyboard comes in.
        QScrollBar* bar = scroller->verticalScrollBar();
        bar->setValue(key == Qt::Key_Tab ? bar->maximum() : 0);
        (key == Qt::Key_Tab ? before : after)->setFocus();
        int reached = 0;
        for (QWidget* focus = press(key); focus && panel->isAncestorOf(focus); focus = press(key), ++reached) {
            EXPECT_TRUE(inView(focus)) << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab") << " to "
                                       << focus->accessibleName().toStdString() << ", stop " << reached;
        }
        EXPECT_GT(reached, 20) << "every control of the drawer";
        EXPECT_EQ(QApplication::focusWidget(), key == Qt::Key_Tab ? after : before) << "and on past it";
    }
    // A click leaves the content where it lies, though the control that it gives the keyboard shows only in part.
    before->setFocus();
    QWidget* fader = panel->findChild<ZVGainFader*>();
    QScrollBar* bar = scroller->verticalScrollBar();
    // Its middle 10 points above the bottom of the view.
    const int middle = fader->mapTo(scroller->widget(), QPoint(0, fader->height() / 2)).y();
    bar->setValue(middle + 10 - scroller->viewport()->height());
    ASSERT_FALSE(inView(fader));
    const int scrolled = bar->value();
    Pointer().click(fader);
    ASSERT_EQ(QApplication::focusWidget(), fader);
    EXPECT_EQ(bar->value(), scrolled);
}

// The keyboard that another window or a popup had comes back to the control that it left, and the drawer stays where
// it was scrolled, though the control shows only in part.
TEST(MixPanel, LeavesTheScrolledDrawerWhereItLiesWhenTheKeyboardComesBack) {
    FxHost fx;
    ZVMixPanel* panel = fourStrips(fx, false);
    ViewHost host(box(column({}, {sized(360, 240, panel)})));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    settleViews();
    const auto* scroller = panel->findChild<QScrollArea*>();
    ASSERT_TRUE(scroller && scroller->verticalScrollBar()->maximum() > 0) << "the drawer scrolls";
    QWidget* fader = panel->findChild<ZVGainFader*>();
    QScrollBar* bar = scroller->verticalScrollBar();
    const int middle = fader->mapTo(scroller->widget(), QPoint(0, fader->height() / 2)).y();
    const std::pair<const char*, std::function<void()>> elsewhere[] = {
        {"another window",
         [] {
             QWidget other;
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
        {"a popup",
         [] {
             QWidget popup(nullptr, Qt::Popup);
             auto* edit = new QLineEdit(&popup);
             popup.show();
             edit->setFocus();
             ASSERT_TRUE(spinUntil([&] { return edit->hasFocus(); }));
             popup.close();
         }},
    };
    for (const auto& [from, away] : elsewhere) {
        bar->setValue(middle + 10 - scroller->viewport()->height());
        const int scrolled = bar->value();
        Pointer().click(fader);
        ASSERT_EQ(QApplication::focusWidget(), fader);
        away();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == fader; })) << "from " << from;
        settleViews();
        EXPECT_EQ(bar->value(), scrolled) << "from " << from;
    }
}

} // namespace
} // namespace zv::test
