#include "support/qt/spin.h"
#include "support/views/real_display.h"
#include "support/views/view_host.h"
#include "ui/kit/controls/value_field.h"
#include "ui/kit/effects/eq_editor.h"
#include "ui/kit/effects/eq_plot.h"
#include "ui/kit/effects/fx_host.h"
#include "ui/kit/effects/fx_law.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

TEST(EqPopover, FollowsARealDragBeyondItsEdgeAndTakesRealTyping) {
    if (!onRealDisplay()) return;
    FxHost fx;
    ZVMixFxRow::Options options = fx.rowOptions();
    options.clock = &systemClock();
    ViewHost host(new ZVMixFxRow(options), QSize(328, 74));
    movePointerTo(findNamed(&host, "EQ"));
    xdotool({"click", "1"});
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 60'000));

    const auto real = [&](const char* key) { return FxLaw::of(key).value(fx.values->at(key)); };
    const ZVEQAxes axes;
    movePointerTo(findNamed(popover, "Equalizer curve"), QPointF(axes.x(700), axes.y(0)).toPoint());
    xdotool({"mousedown", "1", "mousemove_relative", "0", "20"});
    ASSERT_TRUE(spinUntil([&] { return real("eq_mid_g") == -3; }));
    xdotool({"mousemove_relative", "0", "290"}); // Qt keeps the move that crosses the edge for the pop-up itself.
    ASSERT_TRUE(spinUntil([&] { return !popover->underMouse(); }));
    xdotool({"mousemove_relative", "0", "10"});
    ASSERT_TRUE(spinUntil([&] { return real("eq_mid_g") == -12; }));
    xdotool({"mousemove_relative", "--", "0", "-360", "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return real("eq_mid_g") == 6; }));

    auto* field = static_cast<ValueField*>(findNamed(popover, "Low · Gain"));
    movePointerTo(field);
    xdotool({"click", "--repeat", "2", "--delay", "10", "1"});
    ASSERT_TRUE(spinUntil([&] { return field->isEditing(); }));
    xdotool({"type", "3"});
    movePointerTo(popover, QPoint(200, 30));
    xdotool({"click", "1"}); // Elsewhere in the pop-over.
    EXPECT_TRUE(spinUntil([&] { return real("eq_lo_g") == 3; }));
}

} // namespace
} // namespace zv::test
