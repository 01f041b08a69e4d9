#include "support/basics/build_paths.h"
#include "support/system/child_process.h"
#include "support/system/private_display.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// X11 key codes, which name places on the keyboard.
constexpr const char* kPlaceOfM = "58";
constexpr const char* kCtrlAndPlaceOfS = "37+39";
constexpr const char* kTab = "23";

TEST(KeyboardLayout, ShortcutsFollowThePhysicalKeyAndLeavePlainKeysToATextField) {
    const test::PrivateDisplay display;
    test::ChildProcess probe({test::programPath("shortcut-probe")},
                             {{"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(probe.waitForOutput("QPushButton")) << probe.errors();
    // A key in the layout that the display starts with, then the same places in another.
    display.xdotool({"key", kPlaceOfM});
    ASSERT_TRUE(probe.waitForOutput("mute m"));
    test::mustRun({"setxkbmap", "ru"});

    display.xdotool({"key", kPlaceOfM, kTab, kPlaceOfM, kCtrlAndPlaceOfS});
    ASSERT_TRUE(probe.waitForOutput("Ctrl+S")) << probe.output();
    EXPECT_EQ(probe.output(), "QPushButton\nmute m\nmute ь\nQLineEdit\nnone ь\nsave Ctrl+S\n");
}

} // namespace
} // namespace zv
