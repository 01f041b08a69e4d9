#include "support/basics/build_paths.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/views/pointer.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/link/conn_stats_menu.h"
#include "ui/kit/link/conn_stats_panel.h"
#include "ui/kit/link/conn_stats_view.h"
#include "ui/kit/link/sparkline.h"

#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

struct StatsPanel : testing::Test {
    std::unique_ptr<ZVConnStatsPanel> make() {
        const auto provider = [this] {
            ZVConnStats stats;
            stats.rttMs = ++pulls % 2 == 0 ? 44 : 40;
            return stats;
        };
        return std::make_unique<ZVConnStatsPanel>(std::make_shared<ZVConnStatsModel>("Test", provider, clock), "Stats",
                                                  defaults);
    }

    ManualClock clock;
    UserDefaults defaults;
    int pulls = 0;
    ZVConnStatsGate gate{[this] { return make(); }};
};

TEST_F(StatsPanel, TicksOnlyWhileShown) {
    gate.toggle();
    EXPECT_FALSE(gate.panel());

    const Action waysToClose[] = {[&] { gate.toggle(); }, [&] { gate.update(false); },
                                  [&] { gate.panel()->window()->close(); },
                                  [&] { QTest::keyClick(gate.panel()->window(), Qt::Key_Escape); },
                                  [&] { QTest::keyClick(gate.panel()->window(), Qt::Key_W, Qt::ControlModifier); }};
    for (const Action& close : waysToClose) {
        pulls = 0;
        gate.update(true);
        gate.toggle();
        gate.panel()->show(); // Starts no second timer.
        QTest::keyClick(gate.panel()->window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        clock.advance(2);
        EXPECT_EQ(pulls, 2 + 4);

        close();
        EXPECT_FALSE(gate.isOpen());
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(StatsPanel, ShowsAndCopiesTheModelWithAJitterFromTheRoundTrips) {
    const auto panel = make();
    QString copied;
    panel->copy = [&](const QString& text) { copied = text; };
    panel->show();
    clock.advance(2);
    settleViews();
    EXPECT_TRUE(findNamed(panel->window(), "Jitter —"));
    clock.advance(0.5);
    settleViews();
    EXPECT_TRUE(findNamed(panel->window(), "Jitter 2 ms"));
    Pointer().click(findNamed(panel->window(), "Copy all stats"));
    EXPECT_TRUE(copied.contains("44 ms"));
}

TEST_F(StatsPanel, RemembersItsFormAndItsPlaceWhileThatIsOnAScreen) {
    auto panel = make();
    panel->show();
    settleViews();
    const QRect full = panel->window()->geometry();
    const QPoint inset = panel->window()->screen()->availableGeometry().topRight() + QPoint(-24, 24);
    EXPECT_EQ(full.topRight(), inset);
    EXPECT_EQ(full.width(), 400);

    Pointer().click(findNamed(panel->window(), "Compact view"));
    EXPECT_EQ(panel->window()->geometry(), QRect(full.topLeft(), QSize(300, 144)));
    panel->window()->move(50, 60);
    settleViews();

    panel = make();
    panel->show();
    settleViews();
    EXPECT_EQ(panel->window()->geometry(), QRect(50, 60, 300, 144));
    Pointer().click(findNamed(panel->window(), "Expand"));
    EXPECT_EQ(panel->window()->size(), full.size());

    defaults.set("NSWindow Frame Stats", "9000 60 400 600");
    panel = make();
    panel->show();
    EXPECT_EQ(panel->window()->geometry().topRight(), inset);
}

// At two pixels a point (ui_kit_link.OnALowScreen) the tests' screen is 400 points high, as a netbook's 1024 × 600 at
// 1.5 is, and lower than the full form: the panel lies on the screen, its sections scroll between the header and the
// footer's buttons, and the compact form still fits.
TEST_F(StatsPanel, OnAScreenLowerThanItsContentLiesOnItAndScrolls) {
    auto panel = make();
    panel->show();
    settleViews();
    const QRect screen = panel->window()->screen()->availableGeometry();
    if (panel->window()->findChild<ZVConnStatsView*>()->sizeHint().height() <= screen.height())
        GTEST_SKIP() << "the screen holds the whole form";
    for (const bool compact : {false, true}) {
        if (compact) panel->toggleCompact();
        settleViews();
        const char* form = compact ? "compact" : "full";
        EXPECT_TRUE(screen.contains(panel->window()->geometry())) << form;
        const QList<QScrollArea*> scrollers = panel->window()->findChildren<QScrollArea*>();
        EXPECT_EQ(std::ranges::any_of(scrollers,
                                      [](const QScrollArea* shown) {
                                          return shown->isVisible() && shown->verticalScrollBar()->maximum() > 0;
                                      }),
                  !compact)
            << form;
    }
    panel->toggleCompact();
    settleViews();
    // The footer's buttons stay in view while the sections scroll.
    for (const char* name : {"Copy all stats", "Compact view"}) {
        const QWidget* button = findNamed(panel->window(), name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(
            panel->window()->rect().contains(QRect(button->mapTo(panel->window(), QPoint(0, 0)), button->size())))
            << name;
    }
}

// A laptop's screen of 1366 × 768 at one pixel a point (ui_kit_link.OnALaptopScreen) holds all but the last few
// points of the full form. Its buttons lie on the panel without a scroll; of a rehearsal's chips, the relay's host and
// port give way, and the protocol and the path stay whole.
TEST_F(StatsPanel, OnAScreenLowerThanItsContentKeepsItsButtonsAndChipsInView) {
    const auto provider = [] {
        ZVConnStats stats;
        stats.status = "Good";
        stats.node = "relay.zolvane.test:34517";
        stats.proto = "Zuvura · UDP";
        stats.path = "relay";
        stats.encrypted = true;
        return stats;
    };
    ZVConnStatsPanel panel(std::make_shared<ZVConnStatsModel>("Test", provider, clock), "Stats", defaults);
    panel.show();
    settleViews();
    const QRect screen = panel.window()->screen()->availableGeometry();
    // The panel keeps 24 points from the screen's edges.
    if (panel.window()->findChild<ZVConnStatsView*>()->sizeHint().height() <= screen.height() - 2 * 24)
        GTEST_SKIP() << "the screen holds the whole form";
    panel.window()->grab().save(QString::fromStdString(artifactPath("link/stats-panel.laptop.png")));
    EXPECT_TRUE(screen.contains(panel.window()->geometry()));
    const QRect whole = panel.window()->rect();
    // The sections scroll at the panel's width, under the bar, their rows no narrower than where nothing scrolls.
    const QList<QScrollArea*> scrollers = panel.window()->findChildren<QScrollArea*>();
    const auto scroller = std::ranges::find_if(scrollers, [](const QScrollArea* shown) { return shown->isVisible(); });
    ASSERT_NE(scroller, scrollers.end());
    EXPECT_GT((*scroller)->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ((*scroller)->widget()->width(), whole.width());
    for (const char* name : {"Copy all stats", "Compact view", "Encrypted"}) {
        const QWidget* view = findNamed(panel.window(), name);
        ASSERT_TRUE(view) << name;
        EXPECT_TRUE(whole.contains(QRect(view->mapTo(panel.window(), QPoint(0, 0)), view->size()))) << name;
        EXPECT_FALSE(view->visibleRegion().isEmpty()) << name;
    }
    for (const QString chip : {"relay.zolvane.test:34517", "Zuvura · UDP", "relay"}) {
        const QList<Label*> labels = panel.window()->findChildren<Label*>();
        const auto label = std::ranges::find_if(
            labels, [&](const Label* shown) { return shown->isVisible() && shown->text() == chip; });
        ASSERT_NE(label, labels.end()) << chip.toStdString();
        EXPECT_EQ((*label)->isTruncated(), chip.startsWith("relay.")) << chip.toStdString();
        EXPECT_EQ(helpOf((*label)->parentWidget()), chip) << chip.toStdString();
    }
}

TEST_F(StatsPanel, IsDraggedByItsBackgroundOnARealDisplay) {
    if (!onRealDisplay()) return;
    const auto panel = make();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window(), 60'000));
    movePointerTo(panel->window(), QPoint(200, 500));
    // Where the window manager has put the window by now, with the pointer on it.
    const QPoint goal = panel->window()->pos() + QPoint(-120, 40);
    xdotool({"mousedown", "1", "mousemove_relative", "--", "-120", "40", "mouseup", "1"});
    const QString corner = QString("%1 %2 ").arg(goal.x()).arg(goal.y());
    EXPECT_TRUE(spinUntil([&] { return defaults.text("NSWindow Frame Stats").value_or("").startsWith(corner); }));
}

TEST(StatsView, KeepsTheStatusWholeBesideLongChipsInEitherForm) {
    ManualClock clock;
    UserDefaults defaults;
    for (const QString& status : {"Good", "Reconnecting", "Переподключение", "Ссылка устарела", "Всё ещё подключаемся…",
                                  "Восстанавливаем связь…"}) {
        const auto provider = [&] {
            ZVConnStats stats;
            stats.status = status;
            stats.node = "relay-17.eu-central.zolvane.net:44321";
            stats.proto = "Zuvura · UDP";
            stats.path = "relay chain";
            stats.encrypted = true;
            return stats;
        };
        ZVConnStatsPanel panel(std::make_shared<ZVConnStatsModel>("Test", provider, clock), "Stats", defaults);
        panel.show();
        for (const bool compact : {false, true}) {
            if (compact) panel.toggleCompact();
            settleViews();
            // Each form has a status of its own; the other one is hidden.
            const QList<Label*> labels = panel.window()->findChildren<Label*>();
            const auto shown = std::ranges::find_if(
                labels, [&](const Label* label) { return label->isVisible() && label->text() == status; });
            ASSERT_NE(shown, labels.end()) << status.toStdString();
            EXPECT_FALSE((*shown)->isTruncated()) << status.toStdString() << (compact ? ", compact" : ", full");
            // What ends the row is still inside the window.
            const QWidget* last = findNamed(panel.window(), compact ? "Expand" : "Encrypted");
            ASSERT_TRUE(last);
            EXPECT_LE(last->mapTo(panel.window(), QPoint(last->width(), 0)).x(), panel.window()->width())
                << status.toStdString();
        }
        panel.toggleCompact();
    }
}

TEST(StatsView, AChipCutShortGivesItsWholeTextAsItsTooltip) {
    ManualClock clock;
    UserDefaults defaults;
    const auto provider = [] {
        ZVConnStats stats;
        stats.status = "Reconnecting";
        stats.node = "relay-17.eu-central.zolvane.net:44321";
        stats.proto = "Zuvura · UDP";
        stats.path = "relay chain";
        return stats;
    };
    ZVConnStatsPanel panel(std::make_shared<ZVConnStatsModel>("Test", provider, clock), "Stats", defaults);
    panel.show();
    settleViews();
    for (const QString chip : {"relay-17.eu-central.zolvane.net:44321", "Zuvura · UDP", "relay chain"}) {
        const QList<Label*> labels = panel.window()->findChildren<Label*>();
        const auto label = std::ranges::find_if(
            labels, [&](const Label* shown) { return shown->isVisible() && shown->text() == chip; });
        ASSERT_NE(label, labels.end()) << chip.toStdString();
        EXPECT_EQ(helpOf((*label)->parentWidget()), chip) << chip.toStdString();
    }
    const QList<Label*> labels = panel.window()->findChildren<Label*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](const Label* label) {
        return label->isVisible() && label->text().startsWith("relay-17") && label->isTruncated();
    })) << "the host is cut short";
}

TEST(StatsView, ScalesItsChartsAndShortensItsChip) {
    EXPECT_EQ((D1Spark{.points = {0, {}}, .floor = 50}).top(), 50);
    EXPECT_EQ((D1Spark{.points = {200, {}, 3}, .floor = 50}).top(), 250);
    EXPECT_EQ((D1Spark{.points = {20}, .floor = 100, .dashY = 160}).top(), 200);

    ZVConnStats stats;
    EXPECT_EQ(ZVConnStatsView::compactChip(stats), "—");
    stats.node = "fra";
    stats.proto = "Zuvura · UDP";
    EXPECT_EQ(ZVConnStatsView::compactChip(stats), "fra · Zuvura");
}

TEST(StatsMenu, AddsItsItemOnceAndRemovesOnlyWhatItAdded) {
    QMenu bar;
    QMenu* menu = bar.addMenu("Window");
    menu->addSeparator();
    int opened = 0;
    QAction* item = ZVConnStatsMenu::sync(*menu, true, &bar, [&] { ++opened; });
    EXPECT_EQ(ZVConnStatsMenu::sync(*menu, true, &bar, [] {}), item);
    item->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(ZVConnStatsMenu::present(&bar));

    EXPECT_FALSE(ZVConnStatsMenu::sync(*menu, false, &bar, [] {}));
    EXPECT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(ZVConnStatsMenu::present(&bar));
    menu->addAction("Other")->setShortcut(QKeySequence("Ctrl+Alt+I"));
    EXPECT_TRUE(ZVConnStatsMenu::present(&bar));
}

} // namespace
} // namespace zv::test
