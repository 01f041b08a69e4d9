#include "e2e/app/direct_session.h"
#include "os/audio/audio_stream.h"
#include "os/files.h"
#include "standins/producer/frames.h"
#include "support/system/namespaces.h"
#include "support/system/private_pipewire.h"

#include <atomic>
#include <csignal>
#include <random>

namespace zv::test {
namespace {

constexpr const char* kMicOn = "Microphone is on";
constexpr const char* kMicOff = "Microphone is off";

zv_pval level(double value) {
    return {.kind = zv_pkind::level, .level = value};
}

bool isRed(std::array<int, 3> color) {
    const auto [red, green, blue] = color;
    return red > 180 && green < 110 && blue < 110;
}

TEST_F(DirectSession, ATakeTurnsTheStageRedGuardsTheMicrophoneAndEndsSaved) {
    start();
    const QRect window = app->control("ZOLVANE").frame;
    const QPoint stageEdge(window.left() + 13, window.center().y());
    EXPECT_FALSE(isRed(app->colorAt(stageEdge)));

    producer->sendEvent(standin::numberEvent("rec_on", 3));
    ASSERT_TRUE(app->waitFor("Recording · take 3"));
    EXPECT_TRUE(waitUntil([&] { return isRed(app->colorAt(stageEdge)); }));

    app->hold(kMicOn, 0.4);
    EXPECT_TRUE(app->waitFor(Wanted::containing("Hold for a second")));
    EXPECT_TRUE(app->find(kMicOn));
    app->saveScreenshot("take");

    display->xdotool({"mousedown", "1"});
    EXPECT_TRUE(app->waitFor(kMicOff));
    display->xdotool({"mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return reported("mic").kind == zv_pkind::flag && !reported("mic").flag; }));

    producer->sendEvent(standin::numberEvent("rec_off", 3));
    producer->sendEvent(standin::listEvent("saved", {3, 1}));
    EXPECT_TRUE(app->waitFor("Mira has take 3"));
    EXPECT_FALSE(isRed(app->colorAt(stageEdge)));
    EXPECT_TRUE(app->find(kMicOff)) << "the release that ended the hold was taken for a tap";
}

TEST_F(DirectSession, OnALaptopsScreenTheTakesPlateLeavesTheProducersNameClear) {
    display.emplace(1024, 640);
    start();
    app->click("Lyrics");
    app->click("My sound");
    producer->sendEvent(standin::numberEvent("rec_on", 3));
    const Control plate = app->control("Recording · take 3");
    const Control name = app->control(Wanted::containing("Mira").withRole("label").inWindow("ZOLVANE"));
    app->saveScreenshot("take-on-a-laptop");
    EXPECT_FALSE(plate.frame.intersects(name.frame))
        << "the plate at " << plate.frame.x() << "," << plate.frame.y() << " and the name \"" << name.name.toStdString()
        << "\" at " << name.frame.x() << "," << name.frame.y();
    if (const std::optional<Control> detach = app->find("Open video in its own window"))
        EXPECT_FALSE(plate.frame.intersects(detach->frame));
}

TEST_F(DirectSession, TheMusicFaderFollowsTheProducerAndSendsZeroDecibelsAsPointEight) {
    start();
    const Wanted fader = Wanted::containing("Music").withRole("slider");
    const std::optional<double> atFirst = app->control(fader).value;

    producer->setParam("music", level(0.4));
    ASSERT_TRUE(waitUntil([&] { return app->control(fader).value < atFirst; }));
    ASSERT_TRUE(waitForLevel("music", 0.4));

    app->click(fader, 2);
    EXPECT_TRUE(waitForLevel("music", 0.8));
    EXPECT_TRUE(waitUntil([&] { return app->control(fader).value == atFirst; }));
}

/// Sings noise into a device's input, and listens to whether the two sides of its headphones differ.
class Singer {
public:
    Singer()
        : stream_(os::AudioStream::start(
              {.name = "singer", .inputs = {{"phones", 0}, {"phones", 1}}, .outputs = {{"mic", 0}}},
              [this](const os::AudioCycle& cycle) { process(cycle); })) {}

    /// Of the latest cycle.
    std::atomic<float> loudest = 0;
    std::atomic<float> widest = 0;

private:
    void process(const os::AudioCycle& cycle) {
        if (!cycle.outputs[0] || !cycle.inputs[0] || !cycle.inputs[1]) return;
        float peak = 0;
        float difference = 0;
        for (std::uint32_t frame = 0; frame < cycle.frames; ++frame) {
            cycle.outputs[0][frame] = noise_(random_);
            peak = std::max(peak, std::abs(cycle.inputs[0][frame]));
            difference = std::max(difference, std::abs(cycle.inputs[0][frame] - cycle.inputs[1][frame]));
        }
        loudest = peak;
        widest = difference;
    }

    std::minstd_rand random_;
    std::uniform_real_distribution<float> noise_{-0.2F, 0.2F};
    std::unique_ptr<os::AudioStream> stream_;
};

TEST_F(DirectSession, ReverbSetInTheDrawerReachesTheHeadphones) {
    const PrivatePipeWire pipeWire({{.uid = "phones"}, {.uid = "mic"}});
    const Singer singer;
    start("Mira", {"--device", "phones", "--in-device", "mic", "--buf-frames", "1024"});
    producer->set(&standin::ProducerSwitches::sendsMinus, false);
    producer->setParam("reverb", level(0));
    // A dry voice stands in the middle; only the reverb makes the sides differ.
    ASSERT_TRUE(waitUntil([&] { return singer.loudest > 0.01F && singer.widest < 1e-5F; }));

    app->click("My sound");
    app->moveTo(app->control(Wanted::containing("Reverb").withRole("slider")).frame.center());
    display->xdotool({"mousedown", "1", "mousemove_relative", "--", "0", "-40", "mousemove_relative", "--", "0", "-60",
                      "mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return reported("reverb").level > 0.2; }));
    EXPECT_TRUE(waitUntil([&] { return singer.widest > 1e-3F; }));
    app->saveScreenshot("drawer");
}

TEST_F(DirectSession, TabTalksWhileHeldDespiteAutoRepeatAndADoubleTapLatches) {
    start();
    ASSERT_TRUE(app->waitForKeyboard());
    app->key("alt+2");
    const auto talking = [&] { return app->control("Hold to talk").selected; };
    ASSERT_FALSE(talking());

    display->xdotool({"keydown", "Tab"});
    ASSERT_TRUE(waitUntil(talking));
    // Repeats begin after two thirds of a second. Taken for presses, they would interrupt the talk, or latch it.
    EXPECT_FALSE(waitUntil([&] { return !talking(); }, std::chrono::seconds(2)));
    display->xdotool({"keyup", "Tab"});
    EXPECT_TRUE(waitUntil([&] { return !talking(); }));

    display->xdotool({"sleep", "0.6", "key", "--delay", "30", "Tab", "Tab"});
    ASSERT_TRUE(waitUntil(talking));
    EXPECT_FALSE(waitUntil([&] { return !talking(); }, std::chrono::seconds(1)));
    app->key("Tab");
    EXPECT_TRUE(waitUntil([&] { return !talking(); }));
}

// A direct session has no talk link that could report the producer's absence: a broken link is connecting
// again, and after 15 s the stage says that the studio does not answer. Nothing counts down to an end.
TEST_F(DirectSession, WhenTheProducerVanishesItConnectsAgainAndSaysSoOnTheStage) {
    start();
    producer.reset();

    EXPECT_TRUE(app->waitFor(Wanted::containing("No answer from the studio")));
    EXPECT_TRUE(app->find(Wanted::containing("Still connecting")))
        << "the header gives no grade to a link that is gone";
    EXPECT_FALSE(app->find(Wanted::containing("The session ends in")));
    app->saveScreenshot("producer-vanished");
    EXPECT_TRUE(quitBySignal());
}

TEST_F(DirectSession, TheNotepadDetachesDocksAndExportsAndMarkupInANameIsPlainText) {
    const QString name = "<b>x</b>";
    start(name.toStdString());
    producer->shareNotebookTab("Verse", "first line");
    const Wanted editor = Wanted::containing("first line");
    app->click("Lyrics");
    ASSERT_TRUE(app->waitFor(editor.inWindow("ZOLVANE")));
    EXPECT_TRUE(app->find(Wanted::containing(name + " is listening")));
    EXPECT_TRUE(app->find(Wanted::containing(name + " can hear you")));
    app->saveScreenshot("markup");

    const QString detached = "Notepad — " + name;
    app->click("Open in its own window");
    ASSERT_TRUE(app->waitFor(editor.inWindow(detached)));
    EXPECT_FALSE(app->find(editor.inWindow("ZOLVANE")));
    app->click(Wanted("Return to the main window").inWindow(detached));
    ASSERT_TRUE(app->waitFor(editor.inWindow("ZOLVANE")));
    EXPECT_TRUE(app->waitUntilGone(detached));

    const std::filesystem::path file = home.path() / "verse.txt";
    app->click(editor);
    app->key("ctrl+shift+s");
    app->click(Wanted::containing("Verse").withRole("text").inWindow("Export note"));
    app->key("ctrl+a");
    app->type(file);
    app->key("Return");
    EXPECT_TRUE(waitUntil([&] { return os::readFile(file).value_or("").starts_with("first line"); }));
}

TEST_F(DirectSession, QuittingSaysGoodbyeToTheProducer) {
    // The keys are the window manager's and the application's: a person presses them in a window that is lit.
    const auto pressed = [&](const std::string& keys) {
        return [&, keys] {
            ASSERT_TRUE(app->waitForKeyboard());
            app->key(keys);
        };
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"SIGTERM", [&] { app->process().signal(SIGTERM); }},
        {"alt+F4", pressed("alt+F4")},
        {"ctrl+q", pressed("ctrl+q")},
    };
    for (const auto& [way, quit] : ways) {
        SCOPED_TRACE(way);
        start();
        quit();
        EXPECT_EQ(app->waitForExit(), 0);
        EXPECT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    }
}

} // namespace
} // namespace zv::test
