#include "os/audio/audio_stream.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/qt/spin.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <numbers>

namespace zv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWindow = "Audio Setup";
const Command kDevices{"--device", "four", "--in-device", "mic"};

/// Listens to the four outputs of "four", and sings a sine into its first input, which the assistant records from
/// once "four" is the interface.
class Studio {
public:
    Studio()
        : stream_(os::AudioStream::start({.name = "studio",
                                          .inputs = {{"four", 0}, {"four", 1}, {"four", 2}, {"four", 3}},
                                          .outputs = {{"four", 0}}},
                                         [this](const os::AudioCycle& cycle) { process(cycle); })) {}

    [[nodiscard]] bool running() const { return stream_ != nullptr; }
    void forget() {
        for (auto& peak : peaks) peak = 0;
    }

    std::array<std::atomic<float>, 4> peaks{};
    std::atomic<float> singing{0}; ///< the amplitude of the sine

private:
    void process(const os::AudioCycle& cycle) {
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const float* samples = cycle.inputs[channel];
            if (!samples) continue;
            for (std::uint32_t i = 0; i < cycle.frames; ++i) {
                if (std::abs(samples[i]) > peaks[channel]) peaks[channel] = std::abs(samples[i]);
            }
        }
        if (!cycle.outputs[0] || cycle.sampleRate == 0) return;
        const double step = 2 * std::numbers::pi * 440 / cycle.sampleRate;
        for (std::uint32_t i = 0; i < cycle.frames; ++i) {
            cycle.outputs[0][i] = float(singing * std::sin(phase_));
            phase_ += step;
        }
    }

    double phase_ = 0;
    std::unique_ptr<os::AudioStream> stream_;
};

class Assistant : public testing::Test {
protected:
    void start() {
        app.reset();
        app.emplace(display, kDevices);
    }

    /// Long enough for the assistant to have opened by itself, had it wanted to.
    [[nodiscard]] bool staysClosed() {
        spinFor(3s);
        return !app->find(Wanted("Continue").inWindow(kWindow));
    }

    PrivateHome home;
    PrivateDisplay display;
    PrivatePipeWire pipeWire{{{.uid = "four", .channels = 4}, {.uid = "mic"}}};
    std::optional<RunningApplication> app;
};

TEST_F(Assistant, OpensOnAFreshProfileChecksEachSideAndTheLevelAndIsDoneForGood) {
    Studio studio;
    ASSERT_TRUE(studio.running());
    start();
    ASSERT_TRUE(app->waitFor(Wanted("Continue").inWindow(kWindow))) << "the assistant opens by itself";
    app->click(Wanted("four").inWindow(kWindow));
    app->click(Wanted("Continue").inWindow(kWindow));

    app->openMenu(Wanted("Output").withRole("push button").inWindow(kWindow));
    // The second entry of the menu: the pair of channels 3 and 4.
    display.xdotool({"key", "Down", "Down", "Return"});
    studio.forget();
    app->click(Wanted("L").withRole("push button").inWindow(kWindow));
    EXPECT_TRUE(waitUntil([&] { return studio.peaks[2] > 0.09F; })) << "the left tone of pair 3 sounds on channel 3";
    EXPECT_TRUE(waitUntil([&] { return !app->control(Wanted("L").withRole("push button")).selected; }));
    EXPECT_LT(studio.peaks[3], 1e-4F) << "and not on channel 4";
    EXPECT_LT(studio.peaks[0], 1e-4F);
    EXPECT_LT(studio.peaks[1], 1e-4F);

    app->click(Wanted("Continue").inWindow(kWindow));
    studio.singing = std::pow(10.0F, -12.0F / 20); // -12 dB
    EXPECT_TRUE(app->waitFor(Wanted("The level is good").inWindow(kWindow)));
    app->saveScreenshot("setup-level");
    studio.singing = 0;
    app->click(Wanted("Continue").inWindow(kWindow));
    ASSERT_TRUE(app->waitFor(Wanted("Listening to the room…").inWindow(kWindow)));
    // The meter may still have held the song's last peak when listening began, and on a loaded machine also when
    // measuring again: as a performer would, measure again until the verdict is of the quiet room.
    const Wanted verdict("the room's verdict", [](const Control& control) {
        return control.window == kWindow &&
               (control.name == "The room is quiet" || control.name == "The room is noisy");
    });
    bool quiet = false;
    for (int tries = 0; tries < 3 && !quiet; ++tries) {
        app->click(Wanted("Measure again").inWindow(kWindow));
        ASSERT_TRUE(app->waitFor(Wanted("Listening to the room…").inWindow(kWindow)));
        ASSERT_TRUE(app->waitFor(verdict));
        quiet = app->find(Wanted("The room is quiet").inWindow(kWindow)).has_value();
    }
    EXPECT_TRUE(quiet) << "the silent room reads quiet";

    app->click(Wanted("Continue").inWindow(kWindow)); // to the talkback
    app->click(Wanted("Continue").inWindow(kWindow)); // to the summary
    app->click(Wanted("Done").withRole("push button").inWindow(kWindow));
    EXPECT_TRUE(app->waitUntilGone(Wanted("Done").withRole("push button").inWindow(kWindow)));

    start();
    EXPECT_TRUE(staysClosed()) << "done survives a restart";
}

// The simulated card is inside the program, where the tone, which goes through the sound server, cannot reach.
TEST_F(Assistant, OnTheSimulatedCardTheTestToneSaysWhyItCannotPlay) {
    app.emplace(display, Command{"--sim-card"});
    ASSERT_TRUE(app->waitFor(Wanted("Continue").inWindow(kWindow)));
    app->click(Wanted("Continue").inWindow(kWindow));
    const Wanted why = Wanted::containing("goes through the system’s sound server").inWindow(kWindow);
    ASSERT_TRUE(app->waitFor(Wanted("L").withRole("push button").inWindow(kWindow)));
    EXPECT_FALSE(app->find(why)) << "until a tone is asked for";
    app->click(Wanted("L").withRole("push button").inWindow(kWindow));
    EXPECT_TRUE(app->waitFor(why));
    EXPECT_FALSE(app->control(Wanted("L").withRole("push button").inWindow(kWindow)).selected);
    display.saveScreenshot(artifactPath("app/setup-tone-simulated.png"));
}

// An interface plugged in while the assistant is open appears on its first page, and the warning goes; unplugged,
// the warning is back. A device of the sound server's own, as "four" is, is no interface unless it is chosen.
TEST_F(Assistant, TheInterfacesFollowTheDevicesThatComeAndGo) {
    app.emplace(display, Command{});
    const Wanted none = Wanted::containing("No audio devices were found").inWindow(kWindow);
    const Wanted box = Wanted("USB Box").inWindow(kWindow);
    ASSERT_TRUE(app->waitFor(none)) << "the sound server's own devices offer no interface";
    pipeWire.plug({.uid = "usbbox", .name = "USB Box", .properties = "device.bus=usb"});
    EXPECT_TRUE(app->waitFor(box));
    EXPECT_TRUE(app->waitUntilGone(none));
    display.saveScreenshot(artifactPath("app/setup-plugged.png"));
    pipeWire.unplug("usbbox");
    EXPECT_TRUE(app->waitUntilGone(box));
    EXPECT_TRUE(app->waitFor(none));
}

TEST_F(Assistant, SkippedStaysSkippedAfterARestart) {
    start();
    ASSERT_TRUE(app->waitFor(Wanted("Skip").inWindow(kWindow)));
    app->click(Wanted("Skip").inWindow(kWindow));
    EXPECT_TRUE(app->waitUntilGone(Wanted("Skip").inWindow(kWindow)));
    start();
    EXPECT_TRUE(staysClosed());
}

} // namespace
} // namespace zv::test
