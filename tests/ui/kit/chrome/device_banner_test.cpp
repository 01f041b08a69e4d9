#include "ui/kit/chrome/device_banner.h"

#include "support/qt/manual_clock.h"
#include "support/views/pointer.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"

#include <QLineEdit>
#include <QScreen>
#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace test;
using Kind = ZVDeviceBanner::Kind;

struct Shell {
    ManualClock clock;
    ZVDeviceBanner banner{clock};
    QPointer<QWidget> panel;
    std::string calls;

    Shell() {
        banner.present = [this, present = banner.present](QWidget* made) { present(panel = made); };
    }

    void notice(const std::optional<QString>& inUse, const std::optional<QString>& device = {}) {
        const ZVDeviceBanner::Loc loc{[](const QString& lost, const QString& now) {
                                          return ZVDeviceBanner::Texts{lost + " lost", now, "Settings"};
                                      },
                                      [](const QString& back) { return ZVDeviceBanner::Texts{back + " back"}; }};
        banner.notice(inUse, device, loc, [this] { calls += "settings "; }, [this] { calls += "dismiss "; });
        settleViews();
    }

    [[nodiscard]] bool closesAfter(double seconds) {
        clock.advance(seconds - 0.01);
        const bool stayed = banner.isShown();
        clock.advance(0.02);
        return stayed && !banner.isShown() && !banner.kind();
    }
};

TEST(DeviceBanner, ALaterNoticeRefillsThePanelAndRestartsItsTime) {
    Shell shell;
    shell.notice({});
    EXPECT_FALSE(shell.banner.isShown());

    shell.notice("Built-in", "USB");
    const QWidget* first = shell.panel;
    shell.clock.advance(5);
    shell.notice("Headset");
    EXPECT_EQ(shell.panel, first);
    EXPECT_NE(findNamed(shell.panel, "USB lost"), nullptr);
    EXPECT_EQ(findNamed(shell.panel, "Built-in"), nullptr);
    EXPECT_TRUE(shell.closesAfter(8));

    shell.notice("Built-in");
    shell.notice({});
    EXPECT_EQ(shell.banner.kind(), Kind::back);
    EXPECT_EQ(shell.panel->height(), 44);
    Pointer().moveTo(findNamed(shell.panel, "USB back"));
    EXPECT_TRUE(shell.closesAfter(2));
    EXPECT_EQ(shell.calls, "");
}

TEST(DeviceBanner, NeverTakesTheFocusAndWaitsUnderThePointer) {
    if (!onRealDisplay()) return;
    auto* field = new QLineEdit;
    ViewHost window(field);
    field->setFocus();
    Shell shell;
    const auto typingStillReachesTheField = [&] {
        field->clear();
        xdotool({"key", "a"});
        return spinUntil([&] { return field->text() == "a"; });
    };

    shell.notice("Built-in", "USB");
    EXPECT_EQ(shell.panel->geometry(), QRect(window.screen()->size().width() - 332, 12, 320, 76));
    movePointerTo(shell.panel);
    xdotool({"click", "1"});
    EXPECT_TRUE(typingStillReachesTheField());
    shell.clock.advance(60);
    movePointerTo(field);
    EXPECT_TRUE(shell.closesAfter(3));

    for (const char* button : {"Settings", "×"}) {
        shell.notice("Built-in");
        movePointerTo(findNamed(shell.panel, button));
        xdotool({"click", "1"});
        ASSERT_TRUE(spinUntil([&] { return !shell.banner.isShown(); }));
    }
    EXPECT_EQ(shell.calls, "dismiss settings dismiss ");
    EXPECT_TRUE(typingStillReachesTheField());
}

} // namespace
} // namespace zv
