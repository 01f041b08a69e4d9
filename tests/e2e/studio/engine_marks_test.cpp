// The performer's engine, not only the frames on the wire, learns every take of a session of hours from the
// stand-in studio: what its blackbox keeps as takes is what the studio recorded.

#include "e2e/studio/separate_takes.h"
#include "engine/session/engine.h"
#include "os/files.h"
#include "standins/studio/studio_transport.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zv::test {
namespace {

/// One session's line of the blackbox's saved take marks.
struct SavedMarks {
    std::uint64_t horizon = 0;
    std::vector<zv_range> takes;
};

/// As the engine last saved them, wherever in its folders it keeps them.
std::optional<SavedMarks> savedMarks(const std::filesystem::path& folder, std::uint64_t session) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.path().filename() != "bb-marks.txt") continue;
        std::istringstream lines(os::readFile(entry.path()).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string kind;
            std::uint64_t id = 0, t0 = 0, horizon = 0;
            std::uint32_t epoch = 0;
            double contact = 0;
            std::size_t count = 0;
            if (!(words >> kind >> id >> t0 >> epoch >> horizon >> contact >> count) || kind != "s" || id != session)
                continue;
            SavedMarks marks{.horizon = horizon};
            for (zv_range take; marks.takes.size() < count && words >> take.from >> take.to;)
                marks.takes.push_back(take);
            return marks;
        }
    }
    return std::nullopt;
}

// 130 takes, more than one MARK names: the studio once marked only the first 128 of them, and the engine, told that
// its marks were complete up to the last take's end, took the takes after the 128th for audio outside every take,
// which its ring lets go of once newer audio fills it.
TEST(StudioTransport, TheEnginesBlackboxKnowsEveryTakeOfASessionOfHours) {
    const TempFolder home;
    const std::filesystem::path recordings = home / "recordings";
    const std::filesystem::path logPath = home / "engine.log";
    const zv_log_ptr log = zv_log_open(logPath, false);
    standin::Producer producer;
    zv_pc_cfg config;
    config.sim = true;
    config.log = log.get();
    config.bb_dir = recordings;
    config.bb_low_disk_ok = true;
    config.connect = producer.address();
    zv_pc_ptr engine = zv_pc_start(config);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitUntil([&] { return producer.performer().session != 0; }));

    standin::StudioTransport transport(producer);
    constexpr int kTakes = 130;
    ASSERT_TRUE(recordSeparateTakes(producer, transport, kTakes));
    std::vector<zv_range> recorded;
    for (const auto& take : transport.takes()) recorded.push_back(take.tags);

    // The blackbox saves its marks every ten seconds while they change.
    const std::uint64_t session = producer.performer().session;
    std::optional<SavedMarks> saved;
    const bool known = waitUntil([&] {
        saved = savedMarks(recordings, session);
        return saved && saved->horizon == recorded.back().to && saved->takes.size() >= recorded.size();
    });
    engine.reset();
    if (!known) std::cerr << os::readFile(logPath).value_or("");
    ASSERT_TRUE(saved) << "no marks saved for the session";
    EXPECT_EQ(saved->horizon, recorded.back().to);
    EXPECT_EQ(saved->takes.size(), recorded.size());
    EXPECT_EQ(saved->takes, recorded);
}

} // namespace
} // namespace zv::test
