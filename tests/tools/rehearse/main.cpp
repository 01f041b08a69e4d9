// Tries the main road on one machine: the stand-in service, hub, relay and studio in a network of their own, with a
// backing track and video, and the real application opened on the studio's invite. When the performer has left,
// or the application has ended, it ends the application, writes the producer's take next to what the application
// captured and says whether the two are the same.
//
//     zv-rehearse [--sim-card] [--room] [any other option of the application]
//
// With --room the studio invites to a room of the service instead of a hub, and answers the performer's calls.

#include "os/crypto.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/json.h"
#include "runtime/resources.h"
#include "standins/profile/profile_routes.h"
#include "standins/studio/studio.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/private_bus.h"
#include "support/system/private_keyring.h"

#include <QCoreApplication>
#include <QTimer>

#include <sndfile.h>
#include <sys/mount.h>
#include <unistd.h>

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
constexpr std::uint32_t kChannels = 2;

void say(const std::string& line) {
    std::cout << "rehearse: " << line << std::endl;
}

void nameTheServiceHosts() {
    test::mustRun({"ip", "link", "set", "lo", "up"});
    const std::filesystem::path hosts = os::folder(os::Folder::temporary) / "zv-rehearse-hosts";
    std::ofstream file(hosts);
    file << "127.0.0.1 localhost\n";
    for (const test::NamedHost& host : standin::Service::hosts()) file << host.address << ' ' << host.name << '\n';
    file.close();
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        throw std::system_error(os::lastError(), "mount /etc/hosts");
    }
}

std::filesystem::path newResultsFolder() {
    std::string pattern = (os::folder(os::Folder::temporary) / "zolvane-rehearsal-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(os::lastError(), "make the results folder");
    return pattern;
}

bool writeWave(const std::filesystem::path& path, const std::vector<float>& samples, std::uint32_t rate) {
    SF_INFO format{
        .samplerate = static_cast<int>(rate), .channels = kChannels, .format = SF_FORMAT_WAV | SF_FORMAT_FLOAT};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_WRITE, &format), sf_close);
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / kChannels);
    return sf_writef_float(file.get(), samples.data(), frames) == frames;
}

/// The performer's own copy of a session's take, from its lossless files and their side files, by tag.
std::map<std::uint64_t, std::array<float, kChannels>> capturedTake(const std::filesystem::path& folder,
                                                                   std::uint64_t session) {
    std::map<std::uint64_t, std::array<float, kChannels>> frames;
    if (!std::filesystem::exists(folder)) return frames;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".caf") continue;
        std::filesystem::path sidecarPath = entry.path();
        const json sidecar =
            json::parse(os::readFile(sidecarPath.replace_extension(".json")).value_or("{}"), nullptr, false);
        if (sidecar.is_discarded()) continue;
        for (const json& span : sidecar.value("sessions", json::array())) {
            if (span.value("session", std::uint64_t{0}) != session) continue;
            SF_INFO format{};
            const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(entry.path().c_str(), SFM_READ, &format),
                                                                     sf_close);
            if (!file || format.channels != static_cast<int>(kChannels)) continue;
            std::vector<float> samples(static_cast<std::size_t>(format.frames) * kChannels);
            sf_readf_float(file.get(), samples.data(), format.frames);
            const auto skipped = span.at("from_frame").get<std::int64_t>();
            const std::int64_t firstTag =
                sidecar.at("c0").get<std::int64_t>() + skipped - span.at("delta_b").get<std::int64_t>();
            for (std::int64_t frame = skipped; frame < format.frames; ++frame) {
                frames[firstTag + frame - skipped] = {samples[frame * kChannels], samples[frame * kChannels + 1]};
            }
        }
    }
    return frames;
}

/// How many frames of the producer's take differ from what was captured; none when nothing was captured.
std::optional<std::uint64_t> framesDiffering(const standin::TakeAssembly& take,
                                             const std::map<std::uint64_t, std::array<float, kChannels>>& captured) {
    if (captured.empty()) return std::nullopt;
    std::uint64_t differing = 0;
    for (std::uint64_t frame = 0; frame < take.frames(); ++frame) {
        const auto found = captured.find(take.t0 + frame);
        const bool same = found != captured.end() && found->second[0] == take.samples[frame * kChannels] &&
                          found->second[1] == take.samples[frame * kChannels + 1];
        differing += same ? 0 : 1;
    }
    return differing;
}

void report(standin::Studio& studio, const std::filesystem::path& results, bool simulated) {
    const standin::TakeAssembly take = studio.producer().take();
    if (take.frames() == 0) {
        say("the producer received no take");
        return;
    }
    const std::filesystem::path wave = results / "producer-take.wav";
    const double seconds = static_cast<double>(take.frames()) / take.rate;
    if (!writeWave(wave, take.samples, take.rate)) say("could not write " + wave.string());
    say("the producer's take is in " + wave.string() + " (" + std::to_string(seconds) + " s" +
        (take.isWhole() ? "" : ", with gaps") + ")");

    if (simulated) {
        const bool same = take.samples == standin::render(standin::testSignal, take.t0, take.frames());
        say(same ? "it equals what the simulated card played" : "it differs from what the simulated card played");
    }
    const std::optional<std::uint64_t> differing =
        framesDiffering(take, capturedTake(results / "blackbox", take.session));
    if (!differing) {
        say("the application kept no copy of the take to compare it with");
    } else if (*differing == 0) {
        say("it equals what the application captured");
    } else {
        say("it differs from what the application captured in " + std::to_string(*differing) + " of " +
            std::to_string(take.frames()) + " frames");
    }
}

int rehearse(int argc, char** argv) {
    nameTheServiceHosts();
    const QCoreApplication application(argc, argv);
    const std::filesystem::path results = newResultsFolder();
    const std::filesystem::path program = os::executablePath().parent_path() / "PerformerApp";

    test::Command command = {program.string(), "--allow-loopback", "--bb-dir", (results / "blackbox").string()};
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

    // On the simulated card the headphones loop into the input, and the producer's voice would be in the take.
    standin::Studio studio(service,
                           {.way = inRoom ? standin::StudioOptions::Way::room : standin::StudioOptions::Way::hub,
                            .contacts = inRoom,
                            .toneAmplitude = simulated ? 0.0F : 0.3F});
    studio.producer().shareNotebookTab(kLyricsTab, kLyrics);
    // A room's link is a web address, which the application takes only through --join.
    if (inRoom) command.emplace_back("--join");
    command.push_back(studio.inviteLink().toStdString());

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
    test::ChildProcess app(command, environment);
    say("the studio has invited the application; leave the session or quit the application to finish");
    say(std::string("an account of the service to sign in with: ") + kAccountEmail + ", password " +
        password.toStdString());
    say("results go to " + results.string());

    if (inRoom) say("in the studio's room the producer is a contact: after the session, call it from the main screen");
    bool joined = false;
    bool answering = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answering) return;
        if (inRoom && !studio.contacts().incoming().empty()) {
            say("the performer calls the studio, which answers");
            answering = true;
            studio.acceptCall();
            answering = false;
            joined = false;
        }
        const bool present = studio.peer().talk.stats().peerPresent;
        if (present && !joined) say("the performer has joined");
        const bool left = joined && !present;
        joined = joined || present;
        // In a room the performer may call again after leaving; only the application's end finishes.
        if ((left && !inRoom) || !app.running()) QCoreApplication::quit();
    });
    poll.start(kPollMs);
    QCoreApplication::exec();
    // Quitting closes the application's files, whose length is written only then.
    if (app.running()) static_cast<void>(app.terminate());

    report(studio, results, simulated);
    std::ofstream(results / "application.log") << app.errors();
    say("the application's log is in " + (results / "application.log").string());
    return EXIT_SUCCESS;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    try {
        // Root in new user, network and mount namespaces, the service's names and ports are ours to give. The display
        // and the audio server stay reachable through their sockets in the file system.
        if (!std::getenv(zv::kInsideVariable)) zv::test::startAgainInOwnNamespaces(argv, zv::kInsideVariable);
        return zv::rehearse(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << "rehearse: " << failure.what() << std::endl;
        return EXIT_FAILURE;
    }
}
