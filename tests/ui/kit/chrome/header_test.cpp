#include "support/system/scoped_variable.h"
#include "support/views/pointer.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/chrome/main_header.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/plain_text.h"

#include <QScreen>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace zv {
namespace {

using namespace test;
using Level = ZVHeaderInfo::Level;

struct Header {
    Observable<ZVHeaderInfo> info;
    QWidget* middle = sized(60, 30, new View);
    ZVTransportButtons* transport = new ZVTransportButtons(ZVTransportLamp::playing, "Play", "Record", "Playing");
    QWidget* tail = sized(40, 30, new View);
    ZVMainHeader* view = new ZVMainHeader(VantrellProduct::artist, "Logo", info, 18,
                                          {.middle = middle, .transport = transport, .tail = tail});
    ViewHost host{view};
};

TEST(HeaderInfoRules, PickSplitAndJoin) {
    using namespace ZVHeaderInfoRules;
    const ZVHeaderInfo down{"down", "", Level::warning};
    const ZVHeaderInfo paused{"paused"};
    EXPECT_EQ(resolve(down, paused, {}, {}), (ZVHeaderInfo{"down", "", Level::error}));
    EXPECT_EQ(resolve({}, {}, paused, down), (ZVHeaderInfo{"paused", "", Level::warning}));
    EXPECT_EQ(resolve({}, {}, {}, down).level, Level::normal);
    EXPECT_EQ(twoLines("a — b — c"), (ZVHeaderInfo{"a", "b — c", Level::normal, "a — b — c"}));
    EXPECT_EQ(twoLines("a—b"), ZVHeaderInfo{"a—b"});
    EXPECT_EQ(join({"a", "", "b"}), "a · b");
}

TEST(MainHeader, WalksItsFiveDensitiesAsItNarrowsAndWidens) {
    Header header;
    // Inset, logo, rule, info, least space and the two slots; then six gaps, the transport and the trailing inset.
    constexpr int kFixed = 18 + 256 + 1 + 300 + 8 + 60 + 40;
    const int needed[] = {kFixed + 72 + 100 + 18, kFixed + 60 + 92 + 16, kFixed + 48 + 88 + 14, kFixed + 36 + 84 + 12,
                          kFixed + 24 + 76 + 12};
    for (const int step : {0, 1, 2, 3, 4, 3, 2, 1, 0}) {
        const ZVHeaderDensity& density = ZVHeaderDensity::steps[step];
        header.host.resizeContent({needed[step], 52});
        EXPECT_EQ(header.view->density(), density) << step;
        EXPECT_EQ(header.transport->cellSize(), density.cell);
        EXPECT_EQ(header.transport->x(), header.middle->x() + 60 + density.gap);
        EXPECT_EQ(header.tail->x() + 40, needed[step] - density.trailing);
        header.host.resizeContent({needed[step] - 1, 52});
        EXPECT_EQ(header.view->density(), ZVHeaderDensity::steps[std::min(step + 1, 4)]) << step;
    }

    header.middle->hide();
    settleViews();
    EXPECT_EQ(header.view->density(), ZVHeaderDensity::roomy);
    setEnvironment(&header.host, &Environment::zvHeaderDensity, ZVHeaderDensity::tightest);
    EXPECT_EQ(header.view->density(), ZVHeaderDensity::tightest);
    EXPECT_EQ(header.view->sizeHint().width(), needed[4] - 60 - 4);
}

// A small screen at a large scale leaves the header narrower than its tightest row: 1024 pixels at 1.5 are 683 points.
TEST(MainHeader, NarrowerThanItsTightestRowCutsTheInfoAndLaysNoPieceOverAnother) {
    constexpr int kLink = 150;
    constexpr int kTightest = 18 + 256 + 1 + 300 + 8 + 60 + kLink + 40 + 7 * 4 + 76 + 12;
    const struct {
        const char* what;
        int width;
        int leastLink;
        int info;
        int link;
    } cases[] = {
        {"the tightest row", kTightest, 24, 300, kLink},
        {"one point short", kTightest - 1, 24, 299, kLink},
        {"a netbook at 1.5", 683, 24, 150, kLink - (kTightest - 150 - 683)},
        {"half of the info block", kTightest - 150, 24, 150, kLink},
        {"and some of the link", kTightest - 250, 24, 150, kLink - 100},
        {"and the rest of the info block", kTightest - 250, 140, 60, 140},
    };
    for (const auto& c : cases) {
        Header header;
        auto* link = new Label("Only you hear yourself, and nobody else");
        link->setFixedWidth(kLink);
        link->setMinimumWidth(c.leastLink);
        link->setMaximumWidth(kLink);
        ZVMainHeader* view = new ZVMainHeader(
            VantrellProduct::artist, "Logo", header.info, 18,
            {.middle = sized(60, 30, new View),
             .transport = new ZVTransportButtons(ZVTransportLamp::playing, "Play", "Record", "Playing"),
             .link = link,
             .tail = sized(40, 30, new View)});
        ViewHost host(view);
        header.info = ZVHeaderInfo{.line1 = "Tarvin Oke · A very long project name", .line2 = "48 kHz · 24-bit"};
        host.resizeContent({c.width, 52});
        settleViews();
        QWidget* info = view->findChild<ZVHeaderInfoView*>();
        EXPECT_EQ(info->width(), c.info) << c.what;
        EXPECT_EQ(link->width(), c.link) << c.what;
        EXPECT_EQ(helpOf(info), "Tarvin Oke · A very long project name\n48 kHz · 24-bit") << c.what;
        std::vector<QRect> pieces;
        for (const QWidget* piece : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!piece->isVisible() || piece->geometry().isEmpty()) continue;
            for (const QRect& other : pieces)
                EXPECT_FALSE(other.intersects(piece->geometry())) << c.what << ": " << piece->metaObject()->className();
            pieces.push_back(piece->geometry());
            EXPECT_LE(piece->geometry().right(), c.width - 1) << c.what << ": " << piece->metaObject()->className();
        }
    }

    Header forced;
    setEnvironment(&forced.host, &Environment::zvHeaderDensity, ZVHeaderDensity::tightest);
    forced.host.resizeContent({683, 52});
    settleViews();
    EXPECT_EQ(forced.view->findChild<ZVHeaderInfoView*>()->width(), 300) << "a forced row is shown whole";
}

TEST(MainHeader, ItsInfoButtonRunsTheHostsAction) {
    int pressed = 0;
    Header header;
    setEnvironment(header.view, &Environment::zvHeaderAction, [&] { ++pressed; });
    header.info = ZVHeaderInfo{.line1 = "Offline", .line2 = "since 12:00", .button = "Retry"};
    settleViews();
    EXPECT_EQ(helpOf(findNamed(header.view, "Offline. since 12:00")), "Offline\nsince 12:00");
    EXPECT_EQ(findNamed(header.view, "Offline")->width(), 300);
    Pointer().click(findNamed(header.view, "Retry"));
    EXPECT_EQ(pressed, 1);
}

TEST(TitleBar, ADoubleClickDoesWhatTheDesktopSaysNow) {
    const std::filesystem::path kwinrc =
        std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) / "kwinrc";
    const auto choose = [&](const std::string& command) {
        std::ofstream(kwinrc) << "[Desktops]\nTitlebarDoubleClickCommand=Minimize\n[Windows]\nBorderless=false\n"
                              << "TitlebarDoubleClickCommand[$i]=" << command << "\n";
    };
    std::vector<ZVTitleBarAction> performed;
    Header header;
    header.view->perform = [&](ZVTitleBarAction action, QWidget*) { performed.push_back(action); };
    Pointer pointer;
    const auto doubleClick = [&] { pointer.wait(1000).click(header.transport).click().click(); };
    {
        const ScopedVariable kde("XDG_CURRENT_DESKTOP", "KDE");
        doubleClick(); // no kwinrc yet
        for (const char* command : {"Minimize", "Nothing", "Shade", "Maximize (vertical only)", "Maximize"}) {
            choose(command);
            doubleClick();
        }
    }
    const ScopedVariable other("XDG_CURRENT_DESKTOP", "X-Other");
    choose("Minimize");
    doubleClick();
    using enum ZVTitleBarAction;
    EXPECT_THAT(performed, testing::ElementsAre(zoom, minimize, none, none, zoom, zoom, zoom));
}

TEST(TitleBar, DragsAndZoomsARealWindow) {
    if (!onRealDisplay()) return;
    Header header;
    zvApplyDarkTitleBar(&header.host);
    QWidget* logo = findNamed(header.view, "Logo");
    const std::string windowId = std::to_string(header.host.winId());

    movePointerTo(logo);
    const std::string resting = xdotool({"getwindowgeometry", windowId});
    xdotool({"mousedown", "1"});
    EXPECT_TRUE(spinUntil([&] {
        xdotool({"mousemove_relative", "0", "1"});
        return xdotool({"getwindowgeometry", windowId}) != resting;
    }));
    xdotool({"mouseup", "1"});
    EXPECT_THAT(mustRun({"xprop", "-id", windowId, "_GTK_THEME_VARIANT"}), testing::HasSubstr("dark"));
    performTitleBarAction(ZVTitleBarAction::zoom, &header.host);
    EXPECT_TRUE(spinUntil([&] { return header.host.width() == header.host.screen()->size().width(); }));
}

} // namespace
} // namespace zv
