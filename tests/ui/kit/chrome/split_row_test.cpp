#include "ui/kit/chrome/split_row.h"

#include "support/views/pointer.h"
#include "support/views/view_host.h"

#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;

constexpr auto kDomain = "split-row-test";
constexpr auto kKey = "panelWidth";

/// One launch of an application with a row 1000 points wide.
struct Launch {
    UserDefaults defaults{kDomain};
    Observable<bool> open{true};
    QWidget* stage = new View;
    QWidget* panel = new View;
    ViewHost host{new ZVSplitRow({bindTo(open), ZVSplitStore{kKey, defaults}, "Divider"}, stage, panel),
                  QSize(1000, 200)};
    QWidget* divider = findNamed(&host, "Divider");
    Pointer pointer;

    ~Launch() { defaults.synchronize(); }
};

class SplitRow : public testing::Test {
    void SetUp() override { std::filesystem::remove(UserDefaults::fileOf(kDomain)); }
};

TEST_F(SplitRow, ItsWidthSurvivesARestart) {
    {
        Launch first;
        EXPECT_EQ(first.panel->width(), 380);
        EXPECT_FALSE(first.defaults.contains(kKey));
        first.pointer.moveTo(first.divider).press().moveBy(-400, 0);
        EXPECT_EQ(first.stage->width(), 480);
        first.pointer.moveBy(340, 0).release();
    }
    Launch second;
    EXPECT_EQ(second.panel->width(), 440);
    second.host.resizeContent({800, 200});
    EXPECT_EQ(second.panel->width(), 308);
    second.host.resizeContent({1000, 200});
    EXPECT_EQ(second.panel->width(), 440);
}

TEST_F(SplitRow, DraggedFarTooNarrowItClosesAndKeepsItsWidth) {
    Launch app;
    app.pointer.moveTo(app.divider).press().moveBy(200, 0).moveBy(-20, 0).release();
    EXPECT_TRUE(app.open());
    EXPECT_EQ(app.panel->width(), 280);

    QTest::keyClick(app.divider, Qt::Key_Left);
    app.pointer.moveTo(app.divider).press().moveBy(100, 0);
    EXPECT_TRUE(spinUntil([&] { return app.panel->graphicsEffect() != nullptr; }));
    app.pointer.release();
    EXPECT_FALSE(app.open());
    EXPECT_EQ(app.stage->width(), 1000);
    EXPECT_EQ(app.defaults.real(kKey), 296);

    app.open = true;
    settleViews();
    EXPECT_TRUE(app.panel->isVisible());
    EXPECT_EQ(app.panel->width(), 296);
    EXPECT_EQ(app.panel->graphicsEffect(), nullptr);
}

TEST_F(SplitRow, ADoubleClickResetsWhatAScreenReaderSet) {
    Launch app;
    QAccessible::queryAccessibleInterface(app.divider)->valueInterface()->setCurrentValue(900);
    EXPECT_EQ(app.defaults.real(kKey), 508);
    app.pointer.click(app.divider).wait(400).click();
    EXPECT_EQ(app.defaults.real(kKey), 380);
}

TEST(SplitModel, ABadStoredWidthBecomesTheDefault) {
    UserDefaults defaults;
    for (const Json& stored : {Json(279.9), Json(-400), Json("wide")}) {
        defaults.set(kKey, stored);
        EXPECT_EQ((ZVSplitStore{kKey, defaults}.load()), 380) << stored;
    }
    EXPECT_EQ(ZVSplitModel(true, std::numeric_limits<double>::infinity()).width, 380);
    EXPECT_EQ(ZVSplitModel::sliderRange(700), std::pair(280.0, 296.0));
}

} // namespace
} // namespace zv
