#include "support/app/running_application.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

/// GNOME's store in a file of the private home, so that no desktop service has to run.
const EnvironmentChanges kGnome{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"GSETTINGS_BACKEND", "keyfile"}};

void chooseOnGnome(const std::string& action) {
    mustRun({"gsettings", "set", "org.gnome.desktop.wm.preferences", "action-double-click-titlebar", action}, kGnome);
}

TEST(MainWindow, AHeaderDoubleClickDoesWhatTheDesktopChoseAtThatMoment) {
    const PrivateDisplay display;
    chooseOnGnome("minimize");
    RunningApplication app(display, {"--demo", "--sim-card"}, kGnome);
    const Wanted brand = Wanted::containing("kHz").withRole("label").inWindow("ZOLVANE"); // the header's info
    const auto state = [&] { return mustRun({"xprop", "-id", app.windowID(), "WM_STATE", "_NET_WM_STATE"}); };
    const auto minimized = [&] { return state().find("Iconic") != std::string::npos; };

    app.click(brand, 2);
    ASSERT_TRUE(waitUntil(minimized)) << state();
    display.xdotool({"windowactivate", "--sync", app.windowID()});
    ASSERT_TRUE(waitUntil([&] { return !minimized(); }));

    chooseOnGnome("none");
    app.click(brand, 2);
    chooseOnGnome("minimize");
    app.click(brand, 2);
    // The window manager takes the two requests in order: a zoom by the first would show by now.
    ASSERT_TRUE(waitUntil(minimized)) << state();
    EXPECT_EQ(state().find("MAXIMIZED"), std::string::npos) << "\"none\" did nothing";
}

} // namespace
} // namespace zv::test
