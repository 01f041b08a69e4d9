#include "ui/kit/chrome/quick_help.h"

#include "support/qt/manual_clock.h"
#include "support/views/pointer.h"
#include "support/views/view_host.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

struct Screen {
    ManualClock clock;
    Observable<QString> title{"Mic"};
    Observable<bool> forceFirst{false};
    QWidget* first = zvQuickHelp(sized(40, 40, new View), title, "Opens talk.", forceFirst);
    QWidget* second = zvQuickHelp(sized(40, 40, new View), "Leave", "Ends the session.");
    View* root = box(column({}, {first, stretch(), aligned(second, Qt::AlignRight)}));
    ViewHost host{root, QSize(600, 400)};
    Pointer pointer;

    Screen() {
        zvQuickHelpHost(root, clock);
        setHelpOn(true);
        pointer.moveTo(root);
    }

    void setHelpOn(bool on) const { setEnvironment(root, &Environment::zvQuickHelpOn, on); }

    [[nodiscard]] QWidget* card() const {
        settleViews();
        return host.findChild<ZVQuickHelpCard*>();
    }

    [[nodiscard]] QString shown() const { return card() ? card()->accessibleName().section('\n', 0, 0) : QString(); }
    [[nodiscard]] QRect cardFrame() const {
        return {root->mapFromGlobal(card()->mapToGlobal(QPoint())), card()->size()};
    }
};

TEST(QuickHelp, AppearsAfterThePointerHasRestedForTheDelay) {
    Screen screen;
    screen.pointer.moveTo(screen.first);
    screen.clock.advance(0.25);
    screen.pointer.moveTo(screen.root).moveTo(screen.first);
    screen.clock.advance(0.29);
    EXPECT_EQ(screen.shown(), "");
    screen.clock.advance(0.02);
    ASSERT_EQ(screen.shown(), "Mic");
    EXPECT_EQ(screen.cardFrame().topLeft(), QPoint(8, 48));

    screen.setHelpOn(false);
    screen.clock.advance(1);
    EXPECT_EQ(screen.shown(), "");
    screen.setHelpOn(true);
    screen.clock.advance(0.31);
    EXPECT_EQ(screen.shown(), "Mic");
    delete screen.first;
    EXPECT_EQ(screen.shown(), "");
}

TEST(QuickHelp, AForcedCardBeatsAHoveredOneWhichStandsAboveALowView) {
    Screen screen;
    screen.pointer.moveTo(screen.second);
    screen.clock.advance(1);
    ASSERT_EQ(screen.shown(), "Leave");
    EXPECT_EQ(screen.cardFrame().x(), 600 - 300 - 8);
    EXPECT_EQ(screen.cardFrame().bottom() + 1, 360 - 8);

    screen.forceFirst = true;
    EXPECT_EQ(screen.shown(), "Mic");
    screen.first->hide();
    EXPECT_EQ(screen.shown(), "Leave");
}

TEST(QuickHelp, TellsAProbeEachPairOfTextsOnce) {
    QStringList titles;
    Screen screen;
    setEnvironment(screen.root, &Environment::zvQuickHelpProbe,
                   [&](const QString& title, const QString&) { titles << title; });
    screen.pointer.moveTo(screen.first);
    screen.title = "Микрофон";
    settleViews();
    EXPECT_EQ(titles, QStringList({"Mic", "Leave", "Микрофон"}));
}

} // namespace
} // namespace zv
