// The rehearsal tool as a newcomer meets it: a first run on the simulated card, with the studio's takes.

#include "os/files.h"
#include "os/folders.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/system/namespaces.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace zv::test {
namespace {

/// The texts that the test looks for, in one language.
struct Texts {
    std::string language;
    QString simulatedCard;
    QString setupWindow;
    QString skip;
    QString settingsWindow;
    QString storageTab;
    QString soundTab;
    QString roundTrip; ///< Of the latency line.
    QString recording; ///< With "%1" for the take.
    QString sending;   ///< With "%1" for the take; the studio says 99 % until it confirms, and the plate says so.
    QString pendingPart;
    QString freeUpSpace;
    QString leave;
    QString microphoneOn;
    QString microphoneOff;
    QString idleHeader;
    QString nameField; ///< Of a room's guest join.
    QString endedByProducer;
};

const Texts kEnglish{.language = "en",
                     .simulatedCard = "Simulated card",
                     .setupWindow = "Audio Setup",
                     .skip = "Skip",
                     .settingsWindow = "Settings",
                     .storageTab = "Storage",
                     .soundTab = "Audio",
                     .roundTrip = "ms round trip",
                     .recording = "Recording · take %1",
                     .sending = "Take %1 · being checked",
                     .pendingPart = "reached Anna yet and will be kept",
                     .freeUpSpace = "Free up space…",
                     .leave = "Leave",
                     .microphoneOn = "Microphone is on",
                     .microphoneOff = "Microphone is off",
                     .idleHeader = "No session",
                     .nameField = "Your name",
                     .endedByProducer = "The producer ended the session."};
const Texts kRussian{.language = "ru",
                     .simulatedCard = "Имитация звуковой карты",
                     .setupWindow = "Настройка звука",
                     .skip = "Пропустить",
                     .settingsWindow = "Настройки",
                     .storageTab = "Хранилище",
                     .soundTab = "Звук",
                     .roundTrip = "мс полная",
                     .recording = "Запись · дубль %1",
                     .sending = "Дубль %1 · на проверке",
                     .pendingPart = "Anna ещё ждёт",
                     .freeUpSpace = "Освободить место…",
                     .leave = "Выйти",
                     .microphoneOn = "Микрофон включён",
                     .microphoneOff = "Микрофон выключен",
                     .idleHeader = "Нет сессии",
                     .nameField = "Ваше имя",
                     .endedByProducer = "Продюсер завершил сессию."};

class Rehearsal : public testing::TestWithParam<Texts> {
protected:
    /// On a failure, what the tool said, and what the application kept, join the test's output: its two logs
    /// (what it wrote to standard error, which the tool keeps in its results folder, and the engine's own file,
    /// both also among the artifacts), and the side file of each recording that its blackbox still holds.
    void TearDown() override {
        if (!HasFailure() || !app) return;
        const std::string said = app->process().output();
        std::cerr << "What the tool said:\n" << said;
        std::vector<std::filesystem::path> logs;
        if (const std::optional<std::string> log = saidAfter(said, "the application's log goes to "))
            logs.emplace_back(*log);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(os::folder(os::Folder::logs) / "ZOLVANE", error))
            logs.push_back(entry.path());
        for (const std::filesystem::path& log : logs) {
            const std::filesystem::path kept =
                artifactPath("app/rehearsal-failed-" + GetParam().language + "-" + log.filename().string());
            std::filesystem::copy_file(log, kept, std::filesystem::copy_options::overwrite_existing, error);
            std::cerr << "The application's " << log.filename().string() << " (also in " << kept.string() << "):\n"
                      << os::readFile(log).value_or("(unreadable)") << '\n';
        }
        const std::optional<std::string> results = saidAfter(said, "results go to ");
        if (!results) return;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(*results) / "blackbox", error)) {
            if (entry.path().extension() == ".json")
                std::cerr << entry.path().filename().string() << ":\n"
                          << os::readFile(entry.path()).value_or("") << '\n';
        }
    }

    /// The rest of the line that the tool began with `start`.
    [[nodiscard]] static std::optional<std::string> saidAfter(const std::string& said, const std::string& start) {
        const std::size_t at = said.find(start);
        if (at == std::string::npos) return std::nullopt;
        const std::size_t from = at + start.size();
        return said.substr(from, said.find('\n', from) - from);
    }

    void shoot(const std::string& moment) const {
        display->saveScreenshot(artifactPath("app/rehearsal-" + moment + "-" + GetParam().language + ".png"));
    }

    /// The application's controls at one moment.
    using Look = std::vector<Control>;

    [[nodiscard]] static bool shows(const Look& look, const Wanted& wanted) {
        return std::ranges::any_of(look, wanted.matches);
    }

    /// Shoots once one look at the screen shows all that `shows` asks for, and one after the picture still does.
    /// A look is one walk through the controls, which takes seconds on a loaded machine: all that a check asks is
    /// judged from the same moment, and two looks, not four, go to each try.
    [[nodiscard]] bool shootWhen(const std::string& moment, const std::function<bool(const Look&)>& shows) const {
        return waitUntil([&] {
            if (!shows(app->controls())) return false;
            shoot(moment);
            return shows(app->controls());
        });
    }

    /// Types a key into the tool's terminal, as the person who started it does.
    void type(char key) { app->process().send(std::string(1, key)); }

    [[nodiscard]] bool toolSays(const std::string& line) {
        return waitUntil([&] { return app->process().output().find(line) != std::string::npos; });
    }

    [[nodiscard]] Wanted clearButton(bool enabled) const {
        return {enabled ? "the clear button" : "the greyed clear button",
                [enabled, name = GetParam().freeUpSpace, window = GetParam().settingsWindow](const Control& control) {
                    return control.window == window && control.role == "push button" && control.name == name &&
                           control.enabled == enabled;
                }};
    }

    [[nodiscard]] Wanted pendingLine() const {
        return Wanted::containing(GetParam().pendingPart).inWindow(GetParam().settingsWindow);
    }

    /// Records a take by the keys and waits for the header to show its number, and for the studio to stop it. With
    /// `microphoneOff`, the performer holds the microphone button during the take until it goes off, and turns it
    /// on again after.
    void recordTake(int number, const std::string& moment, bool microphoneOff = false) {
        type('r');
        ASSERT_TRUE(app->waitFor(GetParam().recording.arg(number))) << "take " << number << "; the tool said:\n"
                                                                    << app->process().output();
        shoot(moment);
        if (microphoneOff) {
            app->hold(GetParam().microphoneOn, 1.5);
            ASSERT_TRUE(app->waitFor(GetParam().microphoneOff));
        }
        type('r');
        ASSERT_TRUE(app->waitUntilGone(GetParam().recording.arg(number)));
        if (microphoneOff) {
            app->click(GetParam().microphoneOff);
            ASSERT_TRUE(app->waitFor(GetParam().microphoneOn));
        }
    }

    std::optional<PrivateHome> freshProfile;
    std::optional<PrivateDisplay> display;
    std::optional<RunningApplication> app;
};

TEST_P(Rehearsal, AFirstRunOnTheSimulatedCardRecordsTwoTakesThatTheStudioConfirms) {
    // The tool makes namespaces of its own inside these, where its application can still reach this display and
    // this accessibility bus.
    if (!inOwnNamespaces()) return;
    const Texts& texts = GetParam();
    freshProfile.emplace();
    display.emplace();
    app.emplace(*display, RunningApplication::Launcher{{programPath("zv-rehearse").string(), "--sim-card"}},
                EnvironmentChanges{{"PERFORMER_LANG", texts.language}});

    ASSERT_TRUE(app->waitFor(Wanted(texts.simulatedCard).inWindow(texts.setupWindow)))
        << "the assistant opens by itself and lists the simulated card";
    shoot("first-run");
    // A key before the session, so that no take of the studio's own schedule has begun by the time of the first
    // key of the test, on however slow a machine: that key would stop it.
    type('c');
    ASSERT_TRUE(toolSays("the studio follows your keys now"));
    app->click(Wanted(texts.skip).inWindow(texts.setupWindow));
    ASSERT_TRUE(toolSays("the studio's invite goes to the application"));
    ASSERT_TRUE(toolSays("the performer has joined"));

    recordTake(1, "take-1");
    if (HasFatalFailure()) return;
    recordTake(2, "take-2", true);
    if (HasFatalFailure()) return;

    app->key("ctrl+comma");
    app->click(Wanted(texts.soundTab).withRole("push button").inWindow(texts.settingsWindow));
    EXPECT_TRUE(app->waitFor(Wanted::containing(texts.simulatedCard).inWindow(texts.settingsWindow)));
    EXPECT_TRUE(app->waitFor(Wanted::containing(texts.roundTrip).inWindow(texts.settingsWindow)))
        << "the latency of the card that runs";
    shoot("sound");
    app->click(Wanted(texts.storageTab).withRole("push button").inWindow(texts.settingsWindow));
    EXPECT_TRUE(shootWhen("unconfirmed", [&](const Look& look) { return shows(look, pendingLine()); }))
        << "the two takes wait for the producer";
    type('c');
    // Each once the whole of it has reached the studio: the first may come after the second, when the studio still
    // waited for some of it.
    ASSERT_TRUE(toolSays("the studio confirms take 1"));
    ASSERT_TRUE(toolSays("the studio confirms take 2"));
    // With the producer's marks, the application deletes what is confirmed at once, and has nothing left to clear.
    EXPECT_TRUE(shootWhen("confirmed", [&](const Look& look) {
        return !shows(look, pendingLine()) && shows(look, clearButton(false));
    })) << "no take waits, and nothing confirmed is left to clear";
    app->key("Escape");
    // The studio never confirms this one: the application keeps it, and the end says how its copy compares.
    recordTake(3, "take-3");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app->waitFor(texts.sending.arg(3)));
    shoot("sending");

    app->click(Wanted(texts.leave).withRole("push button").inWindow("ZOLVANE"));
    ASSERT_TRUE(app->waitFor(Wanted(texts.idleHeader).inWindow("ZOLVANE")));
    ASSERT_TRUE(toolSays("the performer has left"));
    shoot("left");

    app->key("ctrl+q");
    ASSERT_TRUE(app->waitForExit().has_value());
    const std::string said = app->process().output();
    for (const char* line : {"take 1: the producer's copy equals the blackbox's bit for bit",
                             "take 2: the producer's copy equals the blackbox's bit for bit",
                             "take 1: it equals what the simulated card played", "all where the microphone was off",
                             "take 3: the producer's copy ", "take 3: the blackbox still holds"}) {
        EXPECT_NE(said.find(line), std::string::npos) << line << " in:\n" << said;
    }
    // The whole session goes to its file a part at a time, and all of it: "PATH (12.3 s)".
    const std::optional<std::string> session = saidAfter(said, "the producer's copy of the whole session is in ");
    ASSERT_TRUE(session) << said;
    SF_INFO format{};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> wave(
        sf_open(session->substr(0, session->find(" (")).c_str(), SFM_READ, &format), sf_close);
    ASSERT_TRUE(wave) << *session;
    std::array<char, 32> length{};
    std::snprintf(length.data(), length.size(), " (%.1f s", static_cast<double>(format.frames) / format.samplerate);
    EXPECT_NE(session->find(length.data()), std::string::npos) << *session << " holds" << length.data();
}

// The studio's room link goes to the running application as a click on it would, by a later start. The producer
// ends the session during a take: the application goes back to its main screen and says why, and keeps the take.
TEST_P(Rehearsal, AFirstRunInARoomReachesTheProducersAdmissionAndKeepsTheTakeThatItsEndCuts) {
    if (!inOwnNamespaces()) return;
    const Texts& texts = GetParam();
    freshProfile.emplace();
    display.emplace();
    app.emplace(*display, RunningApplication::Launcher{{programPath("zv-rehearse").string(), "--sim-card", "--room"}},
                EnvironmentChanges{{"PERFORMER_LANG", texts.language}});
    ASSERT_TRUE(app->waitFor(Wanted(texts.skip).inWindow(texts.setupWindow)));
    // No take of the studio's schedule may have begun by the test's own.
    type('c');
    ASSERT_TRUE(toolSays("the studio follows your keys now"));
    app->click(Wanted(texts.skip).inWindow(texts.setupWindow));
    ASSERT_TRUE(toolSays("the studio's invite goes to the application"));
    const Wanted nameField = Wanted(texts.nameField).withRole("text");
    ASSERT_TRUE(app->waitFor(nameField)) << app->process().output();
    shoot("room-name");
    app->click(nameField);
    app->type("Maria");
    app->key("Return");
    ASSERT_TRUE(toolSays("the performer has joined"));
    ASSERT_TRUE(app->waitFor(Wanted(texts.leave).withRole("push button").inWindow("ZOLVANE")));
    shoot("room-admitted");

    type('r');
    ASSERT_TRUE(app->waitFor(texts.recording.arg(1))) << app->process().output();
    ASSERT_TRUE(toolSays("the studio hears take 1"));
    type('e');
    ASSERT_TRUE(app->waitFor(Wanted(texts.endedByProducer).inWindow("ZOLVANE"))) << app->process().output();
    EXPECT_TRUE(app->waitUntilGone(texts.recording.arg(1)));
    shoot("room-ended");
    app->key("ctrl+q");
    ASSERT_TRUE(app->waitForExit().has_value());
    const std::string said = app->process().output();
    for (const char* line : {"take 1: the producer's copy equals the blackbox's bit for bit",
                             "take 1: the blackbox still holds", "take 1: it equals what the simulated card played"}) {
        EXPECT_NE(said.find(line), std::string::npos) << line << " in:\n" << said;
    }
}

TEST(RehearsalTool, FailsAndSaysSoWhenTheApplicationRefusesItsCommandLine) {
    if (!inOwnNamespaces()) return;
    const PrivateHome home;
    const CommandResult ran =
        runCommand({programPath("zv-rehearse").string(), "--sim-card", "--sim-crad"}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(ran.status, EXIT_FAILURE) << ran.output << ran.errors;
    EXPECT_NE(ran.output.find("the application ended with status 2: PerformerApp: --sim-crad is no option"),
              std::string::npos)
        << ran.output;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, Rehearsal, testing::Values(kEnglish, kRussian),
                         [](const testing::TestParamInfo<Texts>& info) { return info.param.language; });

} // namespace
} // namespace zv::test
