#include "standins/producer/producer.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zv::test {
namespace {

/// How often the engine's log says `part`.
int timesLogged(const std::filesystem::path& log, const std::string& part) {
    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

/// The program in a session, on a four-channel interface and a separate microphone.
class DevicesCard : public testing::Test {
protected:
    /// Returns when the window shows the producer.
    void start() {
        app.emplace(display, Command{"--device", "four", "--in-device", "mic", "--connect", producer.address(), "--log",
                                     log.string()});
        static_cast<void>(app->control(Wanted::containing("Mira")));
    }

    void openSoundTab() {
        app->key("ctrl+comma");
        app->click(Wanted("Audio").withRole("push button").inWindow("Settings"));
    }

    /// Picks the first entry, the smallest size.
    void pickTheSmallestBuffer() {
        app->openMenu(Wanted("Buffer size").withRole("button menu").inWindow("Settings"));
        display.xdotool({"key", "Down", "Return"});
    }

    /// The pop-up as its closed face reads.
    [[nodiscard]] static Wanted popupShowing(const QString& label, const QString& value) {
        return {label + " showing " + value, [label, value](const Control& control) {
                    return control.window == "Settings" && control.role == "button menu" && control.name == label &&
                           control.text == value;
                }};
    }

    const PrivateHome home;
    const PrivateDisplay display;
    PrivatePipeWire pipeWire{{{.uid = "four", .channels = 4}, {.uid = "mic"}}};
    standin::Producer producer{standin::ProducerOptions{.name = "Mira"}};
    const std::filesystem::path log = home.path() / "app.log";
    std::optional<RunningApplication> app;
};

TEST_F(DevicesCard, ABufferChangeWaitsForApplyAndThenRuns) {
    start();
    const std::string started = "буфер: просили";
    ASSERT_TRUE(waitUntil([&] { return timesLogged(log, started) == 1; }));

    openSoundTab();
    pickTheSmallestBuffer();
    EXPECT_TRUE(app->waitFor(Wanted("These changes aren’t applied yet.").inWindow("Settings")));
    EXPECT_EQ(timesLogged(log, started), 1) << "the card runs on until Apply";

    app->click(Wanted("Apply").withRole("push button").inWindow("Settings"));
    EXPECT_TRUE(waitUntil([&] { return timesLogged(log, started) == 2; })) << "Apply restarts the card";
    EXPECT_TRUE(app->waitUntilGone(Wanted("These changes aren’t applied yet.").inWindow("Settings")));
}

TEST_F(DevicesCard, ARefusedBufferSizeIsReportedWithTheSizeThatRuns) {
    pipeWire.forceQuantum(512); // whatever the engine asks for
    start();
    openSoundTab();
    pickTheSmallestBuffer();
    app->click(Wanted("Apply").withRole("push button").inWindow("Settings"));
    EXPECT_TRUE(
        app->waitFor(Wanted("The device refused this buffer size and is running at 512.").inWindow("Settings")));
    display.saveScreenshot(artifactPath("app/buffer-refused.png"));
}

TEST_F(DevicesCard, AnUnpluggedDeviceStaysListedAsMissingUntilItIsBack) {
    start();
    openSoundTab();
    ASSERT_TRUE(app->waitFor(popupShowing("Input device", "mic")));

    pipeWire.unplug("mic");
    EXPECT_TRUE(app->waitFor(popupShowing("Input device", "mic (not connected)")));
    display.saveScreenshot(artifactPath("app/device-missing.png"));
    pipeWire.plug({.uid = "mic"});
    EXPECT_TRUE(app->waitFor(popupShowing("Input device", "mic")));
}

} // namespace
} // namespace zv::test
