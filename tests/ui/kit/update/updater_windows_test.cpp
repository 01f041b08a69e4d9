#include "support/views/pointer.h"
#include "support/views/view_host.h"
#include "ui/kit/update/updater_windows.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(UpdaterWindows, EveryWayOutOfAQuestionAnswersItOnce) {
    UpdaterWindows windows;
    std::vector<UpdateChoice> answers;
    const auto ask = [&] {
        windows.showReadyToInstall([&](UpdateChoice choice) { answers.push_back(choice); });
        test::settleViews();
    };
    ask();
    test::Pointer().click(test::findNamed(&windows.window(), "Restart now"));
    EXPECT_FALSE(windows.window().isVisible());
    ask();
    windows.window().close();
    ask();
    windows.dismissInstallation();
    EXPECT_FALSE(windows.window().isVisible());
    EXPECT_EQ(answers, (std::vector{UpdateChoice::install, UpdateChoice::dismiss}));
}

} // namespace
} // namespace zv
