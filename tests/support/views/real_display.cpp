#include "support/views/real_display.h"

#include "support/qt/spin.h"
#include "support/system/private_display.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <filesystem>

namespace zv::test {

bool onRealDisplay() {
    if (QGuiApplication::platformName() == "xcb") return true;

    const PrivateDisplay display;
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
    ChildProcess again({std::filesystem::read_symlink("/proc/self/exe"), filter},
                       {{"ZV_TEST_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    // Longer than its own waits, so that it can say which of them failed.
    EXPECT_EQ(again.wait(3 * kPatience), 0) << again.output() << again.errors();
    return false;
}

std::string xdotool(Command arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return mustRun(arguments, {{"LC_ALL", "C.UTF-8"}});
}

void movePointerTo(const QWidget* widget, std::optional<QPoint> point) {
    // The window manager may still be placing the window, so the place is worked out again until the pointer is there.
    const auto arrived = [&] {
        const QPoint target = widget->mapToGlobal(point.value_or(widget->rect().center()));
        xdotool({"mousemove", std::to_string(target.x()), std::to_string(target.y())});
        return spinUntil([widget] { return widget->underMouse(); }, std::chrono::milliseconds(500));
    };
    EXPECT_TRUE(spinUntil(arrived)) << "the pointer never reached the widget";
}

} // namespace zv::test
