#include "e2e/app/direct_session.h"
#include "os/files.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/system/namespaces.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <sys/mount.h>

namespace zv::test {
namespace {

using namespace std::chrono_literals;
using standin::ProducerSwitches;

constexpr std::uint64_t kRate = 48000;
constexpr std::size_t kFrameBytes = 8;   ///< two channels of 32-bit floats
constexpr std::size_t kHeaderBytes = 68; ///< of a segment file, before its first frame

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// The samples of a segment file, without its header, which the next engine start may mend.
std::string audioOf(const std::string& file) {
    constexpr std::size_t kChunkHeaderBytes = 12; // the type, the length
    constexpr std::size_t kEditCountBytes = 4;
    const std::size_t data = file.find("data");
    return data == std::string::npos ? std::string() : file.substr(data + kChunkHeaderBytes + kEditCountBytes);
}

/// The recordings on disk and their sizes.
std::map<std::filesystem::path, std::uintmax_t> recordingsIn(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::uintmax_t> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".caf") files[entry.path()] = entry.file_size();
    }
    return files;
}

class Storage : public DirectSession {
protected:
    /// A take that never reached its producer: the engine that recorded it is killed before anyone heard it, once
    /// a second of the take is on disk. The card's frames before the take, as long as the session's allowance for
    /// jitter (1.5 s), are no take: a second of those could be all that the killed engine left.
    void leaveAnUnconfirmedTake() {
        standin::Producer deaf(standin::ProducerOptions(), ProducerSwitches{.hearsTake = false, .asksForGaps = false});
        ChildProcess engine({programPath("zv-engine"), "--sim-card", "--connect", deaf.address(), "--bb-dir",
                             recordings, "--bb-low-disk-ok"});
        ASSERT_TRUE(waitUntil([&] {
            const std::uint64_t session = deaf.performer().session;
            return session != 0 && framesOnDiskOf(session) >= kRate;
        })) << "the engine's log:\n"
            << engine.errors();
        engine.kill();
    }

    /// The frames of `session` in the recordings: in each file whose side file names it, those from its first frame
    /// there to the end of the file (a file of one session's engine holds no other session after it). While a file
    /// is written, the side file names a session that is about to begin before its first frame is in the file.
    [[nodiscard]] std::uint64_t framesOnDiskOf(std::uint64_t session) const {
        const std::string named = "\"session\": " + std::to_string(session) + ",";
        const std::string first = "{\"from_frame\": ";
        std::uint64_t frames = 0;
        for (const auto& [path, size] : recordingsIn(recordings)) {
            std::filesystem::path sidecar = path;
            const std::string text = bytesOf(sidecar.replace_extension(".json"));
            const std::size_t at = text.find(named);
            const std::size_t span = text.rfind(first, at);
            if (at == std::string::npos || span == std::string::npos || size <= kHeaderBytes) continue;
            const std::uint64_t from = std::stoull(text.substr(span + first.size()));
            frames += std::max<std::uint64_t>((size - kHeaderBytes) / kFrameBytes, from) - from;
        }
        return frames;
    }

    /// For a failure: the engine's log, and the side file of each recording.
    [[nodiscard]] std::string whatTheEngineKept() const {
        std::string said = "the engine's log:\n" + bytesOf(log);
        for (const auto& [path, size] : recordingsIn(recordings)) {
            std::filesystem::path sidecar = path;
            said += path.filename().string() + ", " + std::to_string(size) + " bytes:\n" +
                    bytesOf(sidecar.replace_extension(".json"));
        }
        return said;
    }

    /// The storage tab's button that clears confirmed takes, enabled or greyed.
    [[nodiscard]] static Wanted clearButton(bool enabled) {
        return {enabled ? "the clear button" : "the greyed clear button", [enabled](const Control& control) {
                    return control.window == "Settings" && control.role == "push button" &&
                           control.name == "Free up space…" && control.enabled == enabled;
                }};
    }

    [[nodiscard]] static bool fileHolds(const std::filesystem::path& path, const std::string& part) {
        return bytesOf(path).find(part) != std::string::npos;
    }

    /// Runs the test inside namespaces of its own, with the recordings on an empty volume of their own. Below its
    /// floor of free space the engine frees confirmed frames at once, so how full the computer's disk happens to be
    /// must not decide what there is left to clear. The size is only a bound: the volume takes memory for what is
    /// written, a few megabytes here, and a tenth of it keeps the automatic limit at its largest, 20 GB.
    [[nodiscard]] bool withRecordingsOnARoomyVolume() {
        if (!inOwnNamespaces()) return false;
        std::filesystem::create_directories(recordings);
        if (::mount("tmpfs", recordings.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=200g,mode=0700") != 0)
            throw std::runtime_error("cannot mount a volume for the recordings");
        return true;
    }

    void openStorageTab() {
        app->key("ctrl+comma");
        app->click(Wanted("Storage").withRole("push button").inWindow("Settings"));
    }

    const std::filesystem::path recordings = home.path() / "takes";
    const std::filesystem::path log = home.path() / "app.log";
};

// The folder is not there yet, and with no audio device no engine runs to make it: its disk is no less connected.
TEST_F(Storage, ShowsTheFolderThatTheCommandLineNames) {
    const PrivatePipeWire noDevices({});
    display.emplace();
    const QString tail = " › " + QString::fromStdString(home.path().filename().string()) + " › takes";
    for (const auto& [language, tab, window, away, offline] :
         {std::tuple{"en", "Storage", "Settings", "This folder’s disk isn’t connected", " is disconnected"},
          std::tuple{"ru", "Хранилище", "Настройки", "Диск с этой папкой не подключён", " отключён"}}) {
        std::filesystem::remove_all(recordings);
        app.reset();
        app.emplace(*display, Command{"--demo", "--bb-dir", recordings.string()},
                    EnvironmentChanges{{"PERFORMER_LANG", language}});
        app->key("ctrl+comma");
        app->click(Wanted(tab).withRole("push button").inWindow(window));
        EXPECT_TRUE(app->waitFor(Wanted("the folder ending in" + tail, [tail, window](const Control& control) {
            return control.window == window && control.name.endsWith(tail);
        }))) << language;
        EXPECT_FALSE(app->find(Wanted::containing(away).inWindow(window))) << language;
        EXPECT_FALSE(app->find(Wanted::containing(offline).inWindow(window))) << language;
        display->saveScreenshot(artifactPath(std::string("app/storage-folder-") + language + ".png"));
    }
}

// The desktop's opener is the one in the program's path: first one that finds no file manager, as a desktop without
// one has, and then one that shows the folder.
TEST_F(Storage, ShowingTheFolderWithoutAFileManagerSaysSoBesideTheButton) {
    display.emplace();
    const TempFolder openers;
    const std::filesystem::path opener = openers.path() / "xdg-open";
    const std::filesystem::path opened = openers.path() / "opened";
    const auto desktopOpener = [&](const std::string& script) {
        ASSERT_FALSE(os::writeFileAtomically(opener, "#!/bin/sh\n" + script));
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    };
    for (const auto& [language, tab, window, show, notShown] :
         {std::tuple{"en", "Storage", "Settings", "Show in file manager", "No file manager could show the folder: "},
          std::tuple{"ru", "Хранилище", "Настройки", "Открыть папку",
                     "Ни один файловый менеджер не смог показать папку: "}}) {
        desktopOpener("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        app.reset();
        app.emplace(*display, Command{"--demo", "--sim-card", "--bb-dir", recordings.string()},
                    EnvironmentChanges{{"PERFORMER_LANG", language},
                                       {"PATH", openers.path().string() + ":" + std::getenv("PATH")}});
        app->key("ctrl+comma");
        app->click(Wanted(tab).withRole("push button").inWindow(window));
        const Wanted button = Wanted(show).withRole("push button").inWindow(window);
        const Wanted said = Wanted::containing(notShown).inWindow(window);
        app->click(button);
        EXPECT_TRUE(app->waitFor(said)) << language;
        display->saveScreenshot(artifactPath(std::string("app/storage-not-shown-") + language + ".png"));

        desktopOpener("printf '%s\\n' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
        app->click(button);
        EXPECT_TRUE(app->waitUntilGone(said)) << language << ": a file manager showed it";
        EXPECT_TRUE(QString::fromStdString(os::readFile(opened).value_or(""))
                        .startsWith(QUrl::fromLocalFile(QString::fromStdString(home.path().string())).toString()))
            << language;
        std::filesystem::remove(opened);
    }
}

// The engine records nothing below 2 GB free, and a volume of 1 GB has less: the window says so and what to do, in
// the person's language, the stage's card in the header's words rather than as a studio still being reached, and
// once the volume has room the next join records and is heard.
TEST_F(Storage, TooLittleSpaceToRecordIsSaidWithWhatToFreeAndTheNextJoinWithRoomRecords) {
    if (!inOwnNamespaces()) return;
    std::filesystem::create_directories(recordings);
    ASSERT_EQ(::mount("tmpfs", recordings.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1g,mode=0700"), 0);
    display.emplace();
    const auto join = [&](const char* language) {
        app.reset();
        producer.reset();
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        app.emplace(*display, Command{"--sim-card", "--connect", producer->address(), "--bb-dir", recordings.string()},
                    EnvironmentChanges{{"PERFORMER_LANG", language}});
    };
    for (const auto& [language, nothing, what, connecting] :
         {std::tuple{"en", "Nothing is recorded, and nobody hears you",
                     "Free up 2 GB on the recordings disk and join again", "Connecting to the studio"},
          std::tuple{"ru", "Запись не идёт, и вас никто не слышит", "Освободите 2 ГБ на диске записей и войдите снова",
                     "Подключаемся к студии"}}) {
        join(language);
        EXPECT_TRUE(app->waitFor(Wanted::containing(nothing).inWindow("ZOLVANE"))) << language;
        EXPECT_TRUE(app->waitFor(Wanted::containing(what).inWindow("ZOLVANE"))) << language;
        EXPECT_TRUE(app->waitFor(Wanted(QString(nothing) + ", " + what).inWindow("ZOLVANE")))
            << language << ": the card";
        EXPECT_FALSE(app->find(Wanted::containing(connecting).inWindow("ZOLVANE"))) << language;
        display->saveScreenshot(artifactPath(std::string("app/storage-no-room-") + language + ".png"));
        EXPECT_TRUE(recordingsIn(recordings).empty()) << language;
    }

    ASSERT_EQ(::mount("tmpfs", recordings.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=10g,mode=0700"),
              0);
    join("en");
    EXPECT_TRUE(waitUntil([&] { return producer->take().frames() >= kRate; })) << "heard";
    EXPECT_FALSE(app->find(Wanted::containing("nobody hears you").inWindow("ZOLVANE")));
    EXPECT_FALSE(recordingsIn(recordings).empty());
    display->saveScreenshot(artifactPath("app/storage-room-again.png"));
}

// A home that refuses every file, as one that the system has mounted read-only after a disk error does, on a disk with
// room: the take still reaches the producer live, but no copy of it is kept here, and the window says so in the
// person's language until the folder takes files again.
TEST_F(Storage, ARecordingsFolderThatRefusesEveryFileIsSaidUntilItWritesAgain) {
    if (!inOwnNamespaces()) return;
    const std::filesystem::path data = home.path() / ".local/share";
    const auto mountData = [&](unsigned long flags) {
        return ::mount("tmpfs", data.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, "size=200g,mode=0700");
    };
    const std::filesystem::path folder = data / "Vantrell Doveda/blackbox";
    ASSERT_EQ(mountData(0), 0);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ASSERT_EQ(mountData(MS_REMOUNT | MS_RDONLY), 0);
    display.emplace();
    for (const auto& [language, pill, line] :
         {std::tuple{"en", "No backup", "Takes aren’t being backed up to disk"},
          std::tuple{"ru", "Нет копии", "Резервная копия дублей не пишется на диск"}}) {
        app.reset();
        producer.emplace(standin::ProducerOptions{.name = "Mira"});
        app.emplace(*display, Command{"--sim-card", "--connect", producer->address()},
                    EnvironmentChanges{{"PERFORMER_LANG", language}});
        EXPECT_TRUE(app->waitFor(Wanted::containing(pill).inWindow("ZOLVANE"))) << language;
        EXPECT_TRUE(app->waitFor(Wanted::containing(line).inWindow("ZOLVANE"))) << language;
        display->saveScreenshot(artifactPath(std::string("app/storage-not-written-") + language + ".png"));
    }

    ASSERT_EQ(mountData(MS_REMOUNT), 0);
    EXPECT_TRUE(waitUntil([&] { return !recordingsIn(folder).empty(); })) << "the engine tries again";
    EXPECT_TRUE(app->waitUntilGone(Wanted::containing("Нет копии").inWindow("ZOLVANE")));
    display->saveScreenshot(artifactPath("app/storage-written-again.png"));
}

TEST_F(Storage, ATakeThatNeverReachedTheProducerOutlivesAConfirmedSessionAndANewLimit) {
    if (!withRecordingsOnARoomyVolume()) return;
    leaveAnUnconfirmedTake();
    if (HasFatalFailure()) return;
    const auto unconfirmed = recordingsIn(recordings);
    ASSERT_FALSE(unconfirmed.empty());

    // This producer confirms all it hears, and never asks for the old take.
    display.emplace();
    producer.emplace(standin::ProducerOptions{.name = "Mira"},
                     ProducerSwitches{.asksForGaps = false, .acknowledges = true});
    app.emplace(*display, Command{"--sim-card", "--connect", producer->address(), "--bb-dir", recordings.string(),
                                  "--log", log.string()});
    ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
    ASSERT_TRUE(waitUntil([&] { return producer->take().frames() >= 48000; }));

    openStorageTab();
    // The live take counts as well while its last frames are still on their way to Mira, as they are under load.
    const Wanted keptTakes("the old take named as kept", [](const Control& control) {
        return control.window == "Settings" && (control.name == "1 take hasn’t reached Mira yet and will be kept." ||
                                                control.name == "2 takes haven’t reached Mira yet and will be kept.");
    });
    EXPECT_TRUE(app->waitFor(keptTakes)) << whatTheEngineKept();
    app->openMenu(Wanted("Limit").withRole("button menu").inWindow("Settings"));
    // The entries: automatic, 10, 20 and 50 GB.
    display->xdotool({"key", "Down", "Down", "Return"});
    // What the blackbox holds is under a gigabyte, and reads in megabytes.
    EXPECT_TRUE(app->waitFor(Wanted("the new limit in use", [](const Control& control) {
        return control.window == "Settings" && control.name.startsWith("Using ") &&
               control.name.endsWith(" MB of 10 GB");
    })));
    EXPECT_TRUE(waitUntil([&] { return fileHolds(log, "предел изменён на ходу"); })) << "the engine took the limit";

    const auto after = recordingsIn(recordings);
    for (const auto& [path, size] : unconfirmed) {
        ASSERT_TRUE(after.contains(path)) << path << " was never confirmed";
        EXPECT_EQ(after.at(path), size) << path;
    }
}

TEST_F(Storage, ClearingFreesTheConfirmedPartOfATakeAndKeepsEveryUnconfirmedFrame) {
    if (!withRecordingsOnARoomyVolume()) return;
    leaveAnUnconfirmedTake();
    if (HasFatalFailure()) return;
    const auto earlier = recordingsIn(recordings);

    // Segments of 12 s, so that one closes while the session runs; the producer confirms only what it is told to.
    display.emplace();
    producer.emplace(standin::ProducerOptions{.name = "Mira"}, ProducerSwitches{.asksForGaps = false});
    app.emplace(*display, Command{"--sim-card", "--sim-voice", "0.3", "--connect", producer->address(), "--bb-dir",
                                  recordings.string(), "--bb-seg-min", "0.2", "--log", log.string()});
    ASSERT_TRUE(app->waitFor(Wanted::containing("Mira")));
    // This run's files: the card's frames before the session, the session's first segment and the one after it.
    ASSERT_TRUE(waitUntil([&] { return recordingsIn(recordings).size() == earlier.size() + 3; }));
    const auto take = producer->take();
    producer->acknowledge(take.session, {take.t0, take.t0 + 9 * kRate});

    const auto before = recordingsIn(recordings);
    std::map<std::filesystem::path, std::string> beforeAudio;
    for (const auto& [path, size] : before) beforeAudio[path] = audioOf(bytesOf(path));
    openStorageTab();
    ASSERT_TRUE(app->waitFor(clearButton(true))) << whatTheEngineKept();
    app->click(Wanted("Free up space…").withRole("push button").inWindow("Settings"));
    ASSERT_TRUE(app->waitFor(Wanted::containing("Only takes that the producer has confirmed will be deleted")));
    app->click(Wanted("Free up space").withRole("push button"));

    EXPECT_TRUE(app->waitFor(clearButton(false))) << "nothing confirmed is left to clear";
    EXPECT_TRUE(app->waitFor(Wanted("2 takes haven’t reached Mira yet and will be kept.").inWindow("Settings")))
        << whatTheEngineKept();
    display->saveScreenshot(artifactPath("app/storage-cleared.png"));
    EXPECT_TRUE(waitUntil([&] { return fileHolds(log, "«Очистить» — ужато сегментов 1"); }));

    const auto after = recordingsIn(recordings);
    std::vector<std::filesystem::path> cleared;
    for (const auto& [path, audio] : beforeAudio) {
        if (!after.contains(path)) {
            cleared.push_back(path);
        } else {
            // The segment being recorded grows; every other one stays as it was.
            EXPECT_TRUE(audioOf(bytesOf(path)).starts_with(audio)) << path << " was never confirmed";
        }
    }
    ASSERT_EQ(cleared.size(), 1U) << "the session's first segment";
    const std::filesystem::path& segment = cleared.front();
    const std::string stem = segment.stem().string() + "-r";
    std::vector<std::filesystem::path> remnants;
    for (const auto& [path, size] : after) {
        if (path.stem().string().starts_with(stem)) remnants.push_back(path);
    }
    ASSERT_EQ(remnants.size(), 1U) << "the three seconds that were never confirmed, with a margin";

    const std::string& original = beforeAudio.at(segment);
    const std::string name = remnants.front().stem().string(); // "…-segNN-rFIRST-COUNT"
    const std::uint64_t frames = std::stoull(name.substr(name.rfind('-') + 1));
    EXPECT_GE(frames, 3 * kRate);
    const std::string kept = audioOf(bytesOf(remnants.front()));
    EXPECT_LT(kept.size() * 2, original.size()) << "most of the segment was freed";
    ASSERT_EQ(kept.size(), frames * kFrameBytes);
    EXPECT_TRUE(original.ends_with(kept)) << "the unconfirmed end, bit for bit";
}

} // namespace
} // namespace zv::test
