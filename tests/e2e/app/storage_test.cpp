#include "e2e/app/direct_session.h"
#include "engine/session/core/performer_status.h"
#include "support/basics/build_paths.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace zv::test {
namespace {

using namespace std::chrono_literals;
using standin::ProducerSwitches;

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
    /// A take that never reached its producer: the engine that recorded it is killed before anyone heard it.
    void leaveAnUnconfirmedTake() {
        standin::Producer deaf(standin::ProducerOptions(), ProducerSwitches{.hearsTake = false, .asksForGaps = false});
        ChildProcess engine({programPath("zv-engine"), "--sim-card", "--connect", deaf.address(), "--bb-dir",
                             recordings, "--bb-low-disk-ok"});
        ASSERT_TRUE(waitUntil([&] {
            const auto stat = deaf.performer().stat;
            return stat && stat->values[performer_stat::segmentFrames] >= 48000;
        }));
        engine.kill();
    }

    [[nodiscard]] static bool fileHolds(const std::filesystem::path& path, const std::string& part) {
        std::ifstream file(path);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return text.find(part) != std::string::npos;
    }

    const std::filesystem::path recordings = home.path() / "takes";
    const std::filesystem::path log = home.path() / "app.log";
};

TEST_F(Storage, ATakeThatNeverReachedTheProducerOutlivesAConfirmedSessionAndANewLimit) {
    leaveAnUnconfirmedTake();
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

    app->key("ctrl+comma");
    app->click(Wanted("Storage").withRole("push button").inWindow("Settings"));
    EXPECT_TRUE(app->waitFor(Wanted("1 take hasn’t reached Mira yet and will be kept.").inWindow("Settings")));
    app->click(Wanted("Limit").withRole("button menu").inWindow("Settings"));
    // The entries: automatic, 10, 20 and 50 GB.
    display->xdotool({"sleep", "0.3", "key", "Down", "Down", "Return"});
    EXPECT_TRUE(app->waitFor(Wanted("Using 0 GB of 10 GB").inWindow("Settings")));
    EXPECT_TRUE(waitUntil([&] { return fileHolds(log, "предел изменён на ходу"); })) << "the engine took the limit";

    const auto after = recordingsIn(recordings);
    for (const auto& [path, size] : unconfirmed) {
        ASSERT_TRUE(after.contains(path)) << path << " was never confirmed";
        EXPECT_EQ(after.at(path), size) << path;
    }
}

} // namespace
} // namespace zv::test
