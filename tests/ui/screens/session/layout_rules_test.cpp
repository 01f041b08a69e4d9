#include "runtime/user_defaults.h"
#include "support/views/view_host.h"
#include "ui/screens/session/artist_view_state.h"
#include "ui/screens/session/windows/window_arranger.h"
#include "ui/screens/session/windows/window_fit.h"
#include "ui/screens/session/windows/window_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::test {
namespace {

TEST(ArtistLayout, SizesTheSelfViewByItsAspectAndTheStage) {
    using namespace ArtistLayout;
    EXPECT_EQ(pipSize(NAN, false), QSize(208, 117));
    EXPECT_EQ(pipSize(0.25, false), QSize(104, 208));
    EXPECT_EQ(pipSize(3, false), QSize(208, 104));
    EXPECT_EQ(pipSize(0.75, true), QSize(228, 304));
    EXPECT_EQ(pipFit(pipBig, {600, 300}, false), pipBig);
    EXPECT_EQ(pipFit(pipBig, {300, 200}, false), QSize(192, 108));
    EXPECT_EQ(pipFit(pipBig, {250, 400}, false), QSize(218, 122));
    EXPECT_EQ(pipFit(pipSmall, {200, 150}, false), QSize(119, 67));
    EXPECT_EQ(pipOrigin(StageCorner::topLeft, pipSmall, {900, 500}, true), QPoint(388, 76));
    EXPECT_EQ(StageCorner::nearest({450, 250}, {900, 500}), StageCorner::bottomRight);
}

// A self view at its least size, on a stage too low for it under the video-window button, stands beside the button on
// its left; one clear of the button stays where it is.
TEST(ArtistLayout, MovesTheSelfViewBesideAControlInItsCornerOnlyWhereItLiesOverIt) {
    const QRect button(591, 16, 44, 44);
    const struct {
        const char* what;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"under it", {515, 171, 120, 67}, {515, 171, 120, 67}},
        {"over its lower half", {515, 42, 120, 67}, {463, 42, 120, 67}},
        {"over its corner", {440, 59, 152, 86}, {431, 59, 152, 86}},
        {"in the other corner", {16, 42, 120, 67}, {16, 42, 120, 67}},
        {"wider than the room beside it", {30, 42, 600, 67}, {0, 42, 600, 67}},
    };
    for (const auto& c : cases) EXPECT_EQ(ArtistLayout::pipClearOf(c.frame, button), c.expected) << c.what;
}

TEST(ArtistLayout, SharesTheBottomBarBetweenStatusAndFaders) {
    const struct {
        int window, text, status, track;
    } cases[] = {{1200, 150, 152, 158}, {1400, 130, 132, 200}, {1600, 300, 240, 200}, {900, 150, 120, 90}};
    for (const auto& c : cases) {
        const double side = ArtistLayout::sideColumn(c.window);
        EXPECT_EQ(ArtistLayout::statusWidth(side, c.text), c.status) << c.window;
        EXPECT_EQ(ArtistLayout::faderTrack(side, c.status), c.track) << c.window;
    }
}

TEST(ArtistViewState, StoresEveryAssignmentAndIgnoresWhatItCannotRead) {
    UserDefaults defaults;
    defaults.set("artist.self.corner", "xx");
    ArtistViewState first(&defaults);
    EXPECT_EQ(first.corner(), StageCorner::bottomRight);
    first.corner = StageCorner::bottomRight;
    first.faceCorner = StageCorner::topRight;
    first.big = true;
    first.mixBlock = ZVMixGroup::eq;
    EXPECT_EQ(defaults.text("artist.self.corner"), "br");
    EXPECT_EQ(defaults.text("artist.face.corner"), "tr");

    const ArtistViewState next(&defaults);
    EXPECT_EQ(next.faceCorner(), StageCorner::topRight);
    EXPECT_TRUE(next.big());
    EXPECT_FALSE(next.selfHidden() || next.mixBlock());
}

TEST(WindowFit, KeepsTheMainWindowOnTheScreen) {
    using namespace WindowFit;
    EXPECT_EQ(initialFrame({0, 0, 1440, 875}, 28), QRectF(81, 24, 1278, 827));
    EXPECT_EQ(initialFrame({0, 0, 1190, 736}, 28).size(), QSizeF(1056, 688));
    EXPECT_EQ(initialFrame({10, 20, 800, 600}, 28), QRectF(10, 20, 800, 600));

    const QRectF visible(0, 0, 1920, 1080);
    EXPECT_EQ(launchFrame(QRectF(-0.5, 0, 1024, 668), visible, 28), QRectF(-0.5, 0, 1024, 668));
    for (const QRectF& unusable : {QRectF(0, 0, 1023, 668), QRectF(0, 0, 1024, 667), QRectF(-1, 0, 1024, 668)})
        EXPECT_EQ(launchFrame(unusable, visible, 28), initialFrame(visible, 28));
}

TEST(WindowFrames, KeepsAWindowWholeWithinTheScreenTitleBarAndBordersIncluded) {
    const struct {
        const char* what;
        QRect inside;
        QMarginsF frame;
        QRect area, expected;
    } cases[] = {
        {"already whole", {100, 100, 420, 640}, {1, 20, 1, 5}, {0, 0, 1366, 768}, {100, 100, 420, 640}},
        {"title bar above", {37, 0, 760, 502}, {1, 17, 1, 4}, {0, 0, 819, 480}, {37, 17, 760, 459}},
        {"wider and lower", {-40, -10, 760, 502}, {1, 13.5, 1, 3.5}, {0, 0, 683, 400}, {1, 14, 681, 382}},
        {"a panel at the top", {50, 0, 420, 300}, {0, 20, 0, 0}, {0, 30, 1024, 570}, {50, 50, 420, 300}},
        {"below the screen", {50, 500, 420, 300}, {1, 20, 1, 5}, {0, 0, 1024, 600}, {50, 295, 420, 300}},
    };
    for (const auto& c : cases) EXPECT_EQ(insideWhole(c.inside, c.frame, c.area), c.expected) << c.what;
}

TEST(WindowFit, PutsAnAuxiliaryWindowWhereThereIsRoom) {
    using enum WindowFit::AuxPlacement;
    const auto beside = [](double x, double width) {
        return WindowFit::auxFrame({400, 300}, {x, 100, width, 700}, {0, 0, 1800, 1000});
    };
    EXPECT_EQ(beside(0, 1000).frame, QRectF(1012, 500, 400, 300));
    EXPECT_EQ(beside(500, 1000).placement, left);
    EXPECT_EQ(beside(200, 1400).placement, over);
}

TEST(WindowArranger, OpensTheNextWindowWhereTheLastOneStood) {
    UserDefaults defaults;
    const QString key = "NSWindow Frame ZOLVANE.performer.main";
    for (const char* broken : {"1 2 3", "0 0 0 500", "100 100 nan 1200 800", "inf 0 1200 800 5"}) {
        defaults.set(key, broken);
        EXPECT_FALSE(FrameAutosave::savedFrame(defaults, WindowArranger::mainAutosave)) << broken;
    }

    QWidget window;
    QSize least;
    WindowArranger().setUpMain(&window, defaults, [&least](QSize size) { least = size; });
    window.show();
    settleViews();
    EXPECT_EQ(window.size().expandedTo(least), window.size());
    window.setGeometry(40, 50, 300, 200);
    settleViews();

    const auto saved = FrameAutosave::savedFrame(defaults, WindowArranger::mainAutosave);
    ASSERT_TRUE(saved);
    QWidget next;
    setWindowFrame(&next, *saved, windowChrome(&next));
    EXPECT_EQ(next.pos(), window.pos());
    EXPECT_EQ(next.size(), window.size());
}

} // namespace
} // namespace zv::test
