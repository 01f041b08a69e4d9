// Tries the main road on one machine: the stand-in service, hub, relay and studio in a network of their own, with a
// backing track and video, and the real application opened on the studio's invite. The studio rolls its transport
// as a producer does, records takes and confirms them. When the application has ended, it writes the producer's
// takes next to what the application captured and says, take by take, whether the two are the same.
//
// With --room the studio invites to a room of the service instead of a hub, and answers the performer's calls.

#include "os/crypto.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/app_info.h"
#include "runtime/json.h"
#include "runtime/net/tls_library.h"
#include "runtime/user_defaults.h"
#include "standins/profile/profile_routes.h"
#include "standins/studio/studio.h"
#include "standins/studio/studio_transport.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_bus.h"
#include "support/system/private_keyring.h"
#include "support/video/pictures.h"
#include "tools/rehearse/results_folder.h"
#include "tools/rehearse/take_report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

namespace zv {
namespace {

using nlohmann::json;

constexpr const char* kInsideVariable = "ZV_REHEARSE_INSIDE";
constexpr int kPollMs = 500;
constexpr const char* kAccountEmail = "performer@zolvane.test";
constexpr const char* kAccountName = "Performer";
constexpr const char* kLyricsTab = "Lyrics";
constexpr const char* kLyrics =
    "Verse 1\nThe studio shares this tab; edit it here, and the producer sees it.\n\nChorus\n";
// Until a key is typed, the studio records a take of this long every period, the first a little after the join.
constexpr qint64 kTakePeriodMs = 40'000;
constexpr qint64 kTakeStartMs = 10'000;
constexpr qint64 kTakeMs = 20'000;
constexpr const char* kSegmentMinutes = "0.2";
constexpr qint64 kBlackboxWaitMs = 30'000;
// An application that was killed starts again, as a musician would start it, this many times at most.
constexpr int kMostRestarts = 3;
constexpr int kSignalledStatus = 128;
/// A command line that the rehearsal does not take.
constexpr int kUsageStatus = 2;

constexpr const char* kUsage = R"(usage: zv-rehearse [--sim-card] [--room] [any other option of the application]

Tries a whole session on this computer: stand-ins for the service, the signalling hub, the relay and a producer's
studio in a network of their own, and the application opened on the studio's invite. On a first run the
application starts idle, so that its setup assistant opens; the invite follows once the assistant is done or
skipped.

  --sim-card   a simulated card instead of the audio devices
  --room       the studio invites to a room of the service, and answers the performer's calls afterwards
  --help       prints this, and changes nothing

The application records into the results folder, where its takes are compared with the studio's: --bb-dir is
refused. The studio's invite is printed, with a second start that hands it to the running application.

The studio rolls its transport as a producer would: a take of about 20 s every 40 s, until a key is typed in
this terminal; from then on it follows the keys:

  r   record a take, or stop it
  p   play, or stop playing
  c   confirm the stopped takes, each once it has arrived whole
  m   move the studio's engine to a new relay, and tell the application
  e   end the session, as the producer's End does, a take or not
  s   share the producer's screen, with its face in a corner; again, its camera once more

When the application is killed or crashes, it is started again without the invite, as a musician would start
it: a hub session comes back, and the takes that its blackbox kept go to the studio. Quit the application to
finish: it says, take by take, how long it is, whether the producer's copy equals what the application kept,
and what the application still holds unconfirmed.
)";

void say(const std::string& line) {
    std::cout << "rehearse: " << line << '\n' << std::flush;
}

bool asksForHelp(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

/// Whether the application's setup assistant has been done or skipped, or was never needed, in this profile.
bool setupSettled() {
    const QString domain = AppInfo::main().identifier().value_or("PerformerApp");
    const json stored = json::parse(os::readFile(UserDefaults::fileOf(domain)).value_or("{}"), nullptr, false);
    return stored.is_object() && stored.contains("artist.setup");
}

/// How the terminal was before keys came one at a time; put back also when a signal ends the program.
termios terminalBefore{};

void restoreTerminal(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// Keys typed in the terminal, one at a time when it is one.
class Keys {
public:
    explicit Keys(std::function<void(char)> onKey) : onKey_(std::move(onKey)) {
        terminal_ = ::tcgetattr(STDIN_FILENO, &terminalBefore) == 0;
        if (terminal_) {
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, restoreTerminal);
            termios keyByKey = terminalBefore;
            keyByKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &keyByKey);
        }
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { read(); });
    }
    ~Keys() {
        if (terminal_) ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBefore);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

private:
    void read() {
        std::array<char, 64> typed{};
        const ssize_t count = ::read(STDIN_FILENO, typed.data(), typed.size());
        if (count <= 0) {
            notifier_.setEnabled(false);
            return;
        }
        for (const char key : std::span(typed.data(), static_cast<std::size_t>(count))) onKey_(key);
    }

    std::function<void(char)> onKey_;
    bool terminal_ = false;
    QSocketNotifier notifier_{STDIN_FILENO, QSocketNotifier::Read};
};

/// The studio's takes: by itself on a schedule, until the first key; then by the keys.
class TakePlan {
public:
    TakePlan(standin::StudioTransport& transport, const standin::Producer& producer)
        : transport_(transport), producer_(producer) {}

    /// From now on the studio records, plays and confirms only when told.
    void followKeys() {
        if (!std::exchange(scheduled_, false)) return;
        say("the studio follows your keys now");
        transport_.confirmsByItself = false;
    }

    void key(char typed) {
        if (typed != 'r' && typed != 'p' && typed != 'c') return;
        followKeys();
        if (typed == 'r') {
            const bool starts = transport_.state() != standin::StudioTransport::State::recording;
            transport_.record();
            if (starts && transport_.state() != standin::StudioTransport::State::recording) {
                say("no take yet: the studio records once the performer has joined");
                return;
            }
            sayTransport();
        } else if (typed == 'p') {
            transport_.play();
            sayTransport();
        } else if (transport_.confirm() == 0) {
            say("no stopped take waits to be confirmed");
        }
    }

    /// Now and then, once there is a session.
    void tick(bool performerPresent) {
        if (performerPresent && !sinceJoin_.isValid()) sinceJoin_.start();
        if (scheduled_ && sinceJoin_.isValid()) followSchedule(performerPresent);
        transport_.tick();
        sayWhenTheTakeArrives();
    }

private:
    void followSchedule(bool performerPresent) {
        const qint64 phase = sinceJoin_.elapsed() % kTakePeriodMs;
        const bool due = performerPresent && phase >= kTakeStartMs && phase < kTakeStartMs + kTakeMs;
        const bool recording = transport_.state() == standin::StudioTransport::State::recording;
        if (due != recording) {
            transport_.record();
            sayTransport();
        }
    }

    void sayTransport() {
        using State = standin::StudioTransport::State;
        switch (transport_.state()) {
        case State::recording:
            say("the studio records take " + std::to_string(transport_.takes().back().number));
            return;
        case State::playing: say("the studio plays"); return;
        case State::stopped: say("the studio has stopped"); return;
        }
    }

    /// A take's first frames come a playback buffer after it starts, once the performer plays what it began with.
    void sayWhenTheTakeArrives() {
        if (transport_.state() != standin::StudioTransport::State::recording) return;
        const standin::StudioTransport::Take& take = transport_.takes().back();
        if (take.number == heard_) return;
        const zv_rsg arrived = producer_.received(take.session);
        if (std::ranges::none_of(arrived.ranges, [&](const zv_range& tags) { return tags.to > take.tags.from; })) {
            return;
        }
        heard_ = take.number;
        say("the studio hears take " + std::to_string(take.number));
    }

    standin::StudioTransport& transport_;
    const standin::Producer& producer_;
    bool scheduled_ = true;
    QElapsedTimer sinceJoin_;
    std::int64_t heard_ = 0;
};

/// The producer's screen in place of its camera: a desktop with a window on the left three quarters, and its face
/// in the top right corner, as a producer shares a screen with its camera beside it.
class ScreenShare {
public:
    explicit ScreenShare(standin::Studio& studio) : studio_(studio) {
        QImage desktop(kWidth, kHeight, QImage::Format_RGB32);
        desktop.fill(QColor(40, 44, 52));
        QPainter painter(&desktop);
        painter.fillRect(120, 90, 1200, 800, QColor(220, 220, 210));
        painter.fillRect(120, 90, 1200, 40, QColor(60, 90, 150));
        for (int track = 0; track < 6; ++track)
            painter.fillRect(160, 170 + track * 110, 200 + track * 150, 70, Qt::darkCyan);
        painter.fillRect(kWidth * 3 / 4, 0, kWidth / 4, kHeight / 4, QColor(200, 150, 120));
        painter.end();
        frame_ = test::frameOf(desktop);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { studio_.peer().camera->pushPixelBuffer(frame_->pixelBuffer->view()); });
    }

    void toggle() {
        if (timer_.isActive()) {
            timer_.stop();
            studio_.peer().showPicture(kCameraWidth, kCameraHeight, kCameraFps);
            say("the producer shows its camera again");
            return;
        }
        studio_.peer().camera->startScreen({0, 0, 0.75, 1}, {0.75, 0, 0.25, 0.25});
        timer_.start(kFrameMs);
        say("the producer shares its screen");
    }

private:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr int kFrameMs = 100;
    // The studio's camera, as it shows it from the start.
    static constexpr int kCameraWidth = 640;
    static constexpr int kCameraHeight = 360;
    static constexpr int kCameraFps = 15;

    standin::Studio& studio_;
    ZVVFramePtr frame_;
    QTimer timer_;
};

int rehearse(int argc, char** argv) {
    if (std::find(argv + 1, argv + argc, std::string_view("--bb-dir")) != argv + argc) {
        say("--bb-dir is not for a rehearsal: the application records into its results folder, where the rehearsal "
            "compares its takes with the studio's");
        return kUsageStatus;
    }
    const std::filesystem::path results = rehearsal::newResultsFolder();
    rehearsal::nameTheServiceHosts(results);
    const QCoreApplication application(argc, argv);
    const std::filesystem::path program = os::executablePath().parent_path() / "PerformerApp";

    test::Command command = {program.string(), "--allow-loopback", "--bb-dir", (results / "blackbox").string()};
    // Short files, so that the storage tab counts the takes within seconds, once their files are closed.
    if (std::find(argv + 1, argv + argc, std::string_view("--bb-seg-min")) == argv + argc)
        command.insert(command.end(), {"--bb-seg-min", kSegmentMinutes});
    bool simulated = false;
    bool inRoom = false;
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--room") {
            inRoom = true;
            continue;
        }
        command.emplace_back(argv[index]);
        simulated = simulated || std::string_view(argv[index]) == "--sim-card";
    }

    standin::StudioService service;
    // A signed-in performer keeps settings and presets with the account.
    service.add<standin::ProfileRoutes>(service.accounts);
    // The service mails nothing; its codes, for a new account or a new password, are shown here.
    service.accounts.onMail = [](const QString& email, const QString& purpose, const QString& code) {
        say("the service mailed the code " + code.toStdString() + " (" + purpose.toStdString() + ") to " +
            email.toStdString());
    };
    const QString password = QString::number(os::randomU64(), 16).rightJustified(16, '0');
    service.accounts.addAccount(kAccountEmail, password, kAccountName);
    // Signed in, the performer may open the statistics panel, which is for developers.
    service.accounts.makeDeveloper(kAccountEmail);

    // On the simulated card the headphones loop into the input, and the producer's voice would be in the take.
    standin::Studio studio(service,
                           {.way = inRoom ? standin::StudioOptions::Way::room : standin::StudioOptions::Way::hub,
                            .contacts = inRoom,
                            .toneAmplitude = simulated ? 0.0F : 0.3F});
    studio.producer().shareNotebookTab(kLyricsTab, kLyrics);
    standin::StudioTransport transport(studio.producer());
    // The blackbox's copy of a take, as it was when the studio confirmed it, which lets the application delete it.
    std::map<std::int64_t, rehearsal::BlackboxCopy> atConfirmation;
    std::map<std::int64_t, QElapsedTimer> wholeSince;
    transport.mayConfirm = [&](const standin::StudioTransport::Take& take) {
        const rehearsal::BlackboxCopy copy =
            rehearsal::blackboxCopy(results / "blackbox", studio.producer().take(take.session, take.tags), take.tags);
        QElapsedTimer& since = wholeSince[take.number];
        if (!since.isValid()) since.start();
        // Its files close a little after the take; a producer would not wait for them, but the comparison does.
        if (copy.held < copy.frames && since.elapsed() < kBlackboxWaitMs) return false;
        atConfirmation[take.number] = copy;
        return true;
    };
    // What the producer still lacks keeps the application's copy of those frames, takes or not.
    transport.onConfirmed = [&studio](std::int64_t take) {
        const standin::Producer::TakeProgress session = studio.producer().takeProgress();
        std::array<char, 96> lacks{};
        if (session.lacking > 0 && session.rate > 0) {
            std::snprintf(lacks.data(), lacks.size(), "; of the session so far the producer still lacks %.1f s",
                          static_cast<double>(session.lacking) / session.rate);
        }
        say("the studio confirms take " + std::to_string(take) + lacks.data());
    };
    TakePlan plan(transport, studio.producer());
    bool joined = false;
    ScreenShare share(studio);
    const Keys keys([&](char key) {
        // Any key hands the transport to the keys: a producer who has ended the session records nothing more.
        if (key == 'm' || key == 's' || key == 'e') plan.followKeys();
        if (key == 'm') {
            say("the studio moves its engine to a new relay");
            studio.moveRelay();
        } else if (key == 's') {
            if (joined) {
                share.toggle();
            } else {
                say("no screen to share yet: the producer shares once the performer has joined");
            }
        } else if (key == 'e') {
            say("the producer ends the session");
            studio.end();
            // Its engine goes too, as a producer's does, rather than welcoming the performer who comes back to the
            // relay. A room's call afterwards finds the studio's engine where it was.
            if (!inRoom) studio.producer().moveTo({});
        } else {
            plan.key(key);
        }
    });

    // The invite goes by standard input: a command line can be read by every user of the computer.
    const test::Command invite = {"--join", "-"};
    const std::string inviteLine = studio.inviteLink().toStdString() + '\n';
    // On a first run the application starts idle, as on any first start, so that its setup assistant opens.
    bool handedOver = setupSettled();
    const test::Command plainStart = command;
    if (handedOver) command.insert(command.end(), invite.begin(), invite.end());

    // A private runtime folder keeps a running copy of the application from taking the link; the audio server
    // is still found in the usual one.
    const std::filesystem::path runtime = results / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // A keyring of its own keeps the stand-in service's sign-in and the studio's invite out of the user's: a
    // real start afterwards neither finds itself signed out nor brings back an invite of a studio that is gone.
    const test::PrivateBus bus(test::PrivateBus::Use::apart);
    const test::PrivateKeyring keyring(bus);
    test::EnvironmentChanges environment = {{"ZOLVANE_SERVICE_PROFILE", service.profileFile().string()},
                                            {"XDG_RUNTIME_DIR", runtime.string()},
                                            {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    if (const char* usual = std::getenv("XDG_RUNTIME_DIR")) {
        environment["PIPEWIRE_RUNTIME_DIR"] = usual;
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && wayland[0] != '/') {
            environment["WAYLAND_DISPLAY"] = std::string(usual) + "/" + wayland;
        }
    }
    auto app = std::make_unique<test::ChildProcess>(command, environment);
    if (handedOver) app->send(inviteLine);
    say(handedOver ? "the studio has invited the application; quit the application to finish"
                   : "a first run: the application opens its setup assistant, and the studio's invite follows once "
                     "it is done or skipped");
    say(std::string("an account of the service to sign in with: ") + kAccountEmail + ", password " +
        password.toStdString() + " (a developer's: signed in, the Window menu offers the connection statistics)");
    say("results go to " + results.string());
    // The link is the user's to try a later start with, which hands it to the running application, as a click on
    // it would. Printed here, it stays out of every command line and file.
    say("the studio's invite, to try a second start with while the application runs: " +
        inviteLine.substr(0, inviteLine.size() - 1));
    say("  e.g. XDG_RUNTIME_DIR=" + runtime.string() + " ZOLVANE_SERVICE_PROFILE=" + service.profileFile().string() +
        " " + program.string() + " --join -   (then paste the link and press Enter)");
    say("keys: r records or stops a take, p plays or stops, c confirms the stopped takes, m moves the relay, s shares "
        "the producer's screen, e ends the session");

    if (inRoom) say("in the studio's room the producer is a contact: after the session, call it from the main screen");
    // The application's log grows in the results folder as it runs, so that it is there however the run ends.
    const std::filesystem::path logFile = results / "application.log";
    std::ofstream log(logFile);
    std::size_t logged = 0;
    const auto keepLog = [&] {
        const std::string written = app->errors();
        log << std::string_view(written).substr(std::min(logged, written.size())) << std::flush;
        logged = std::max(logged, written.size());
    };
    int restarts = 0;
    // A plain start: the resume record brings a hub session back, and the blackbox offers what it kept.
    const auto startAgain = [&](int status) {
        say("the application was ended by signal " + std::to_string(status - kSignalledStatus) +
            "; it starts again as a musician would start it, and what its blackbox kept goes to the studio" +
            (inRoom ? " once the performer is in the room again (call the studio from the main screen)" : ""));
        keepLog();
        log << "\n--- started again ---\n" << std::flush;
        logged = 0;
        app = std::make_unique<test::ChildProcess>(plainStart, environment);
        ++restarts;
    };
    say("the application's log goes to " + logFile.string());
    bool answering = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        keepLog();
        if (answering) return;
        if (!handedOver && setupSettled()) {
            handedOver = true;
            // As a click on the invite does: a second start hands it to the running application.
            test::Command second = {program.string()};
            second.insert(second.end(), invite.begin(), invite.end());
            const test::CommandResult handed = test::runCommand(second, environment, inviteLine);
            say(handed.status == 0 ? "the setup is settled: the studio's invite goes to the application"
                                   : "the application did not take the studio's invite: " + handed.errors);
        }
        if (inRoom && !studio.contacts().incoming().empty()) {
            say("the performer calls the studio, which answers");
            answering = true;
            studio.acceptCall();
            answering = false;
            joined = false;
        }
        // Joined once the studio hears the performer and has a session with it: a take needs the session. A session
        // that the performer left with a goodbye records nothing more, as a producer sees it end.
        const standin::PerformerView& performer = studio.producer().performer();
        const bool present = studio.peer().talk.stats().peerPresent && performer.session != 0 &&
                             performer.session != performer.sessionLeft;
        if (present && !joined) say("the performer has joined");
        if (joined && !present) say("the performer has left; quit the application to finish");
        joined = present;
        if (studio.producer().performer().session != 0) plan.tick(present);
        // The performer may look at the main screen after leaving, and in a room call again.
        if (const std::optional<int> status = app->status()) {
            if (*status > kSignalledStatus && restarts < kMostRestarts) {
                startAgain(*status);
            } else {
                QCoreApplication::quit();
            }
        }
    });
    poll.start(kPollMs);
    QCoreApplication::exec();
    // An application that ended by itself with a failure, such as one that refused an option, failed the rehearsal.
    std::optional<int> failed = app->status();
    if (failed && (*failed == 0 || *failed >= kSignalledStatus)) failed.reset();
    // Quitting closes the application's files, whose length is written only then.
    if (app->running()) static_cast<void>(app->terminate());

    keepLog();
    rehearsal::reportTakes(studio, transport, atConfirmation, results, simulated, say);
    say("the application's log is in " + logFile.string());
    if (failed) {
        say("the application ended with status " + std::to_string(*failed) + ": " + test::lastLines(app->errors(), 2));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    if (zv::asksForHelp(argc, argv)) {
        std::cout << zv::kUsage;
        return EXIT_SUCCESS;
    }
    zv::keepTlsLibraryUntilExit();
    try {
        // Root in new user, network and mount namespaces, the service's names and ports are ours to give. The display
        // and the audio server stay reachable through their sockets in the file system.
        if (!std::getenv(zv::kInsideVariable)) zv::test::startAgainInOwnNamespaces(argv, zv::kInsideVariable);
        return zv::rehearse(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << "rehearse: " << failure.what() << '\n' << std::flush;
        return EXIT_FAILURE;
    }
}
