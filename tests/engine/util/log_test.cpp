#include "engine/util/log.h"

#include "engine/util/log_sweep.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zv {
namespace {

namespace fs = std::filesystem;
constexpr std::uintmax_t kMiB = 1024 * 1024;

void makeFile(const fs::path& path, std::uintmax_t bytes, int ageDays = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::days(ageDays));
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST(Log, RotatesAFullFileWithoutOverwritingAnEarlierRotation) {
    const test::TempFolder folder;
    const fs::path path = folder / "engine.log";
    makeFile(path, 20 * kMiB);
    zv_log_open(path, false);
    makeFile(path, 20 * kMiB - 20);
    const auto log = zv_log_open(path, false);
    zv_logf(log.get(), "full");
    zv_logf(log.get(), "gain %.1f", 1.5);

    EXPECT_EQ(namesIn(folder.path()).size(), 3U);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::string line;
    std::getline(std::ifstream(path), line);
    EXPECT_THAT(line, testing::MatchesRegex(R"(\[..:..:..\....\] gain 1\.5)"));
}

TEST(Log, WritesEachTextOnALineOfItsOwnAfterItsTimeUpToItsLimitOrItsFirstNul) {
    const test::TempFolder folder;
    const fs::path path = folder / "engine.log";
    const auto log = zv_log_open(path, false);
    zv_logf(log.get(), "%s", std::string(3000, 'x').c_str());
    zv_logf(log.get(), "before%cafter", 0);
    zv_logf(log.get(), "%s", "");
    // A device, a folder or a peer may name itself so as to start a line of its own, or to steer a terminal.
    zv_logf(log.get(), "card %s", "Card\n[12:00:00.000] FORGED\tline\r\x1b[2J\x7f\xc2\x85 «ok»");

    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line.substr(15), std::string(2047, 'x'));
    std::getline(file, line);
    EXPECT_THAT(line, testing::MatchesRegex(R"(\[..:..:..\....\] before)"));
    std::getline(file, line);
    EXPECT_THAT(line, testing::MatchesRegex(R"(\[..:..:..\....\] )"));
    std::getline(file, line);
    EXPECT_EQ(line.substr(15), R"(card Card\n[12:00:00.000] FORGED\tline\r\x1b[2J\x7f\u0085 «ok»)");
    EXPECT_FALSE(std::getline(file, line));
}

TEST(Log, FallsBackToStandardError) {
    testing::internal::CaptureStderr();
    zv_logf(zv_log_open("/dev/null/engine.log", false).get(), "still heard");
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("лог /dev/null/engine.log: .*still heard\n"));
}

TEST(Log, WaitsOnNoPipeAtItsName) {
    const test::TempFolder folder;
    const fs::path path = folder / "engine.log";
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    // Should the log wait for a reader at the pipe, one comes at last, so that the test can end and say so.
    std::atomic<bool> opened = false;
    std::atomic<bool> waited = false;
    int readEnd = -1;
    std::thread reader([&] {
        if (test::waitUntil([&] { return opened.load(); }, std::chrono::seconds(10))) return;
        waited = true;
        readEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    });
    testing::internal::CaptureStderr();
    zv_logf(zv_log_open(path, false).get(), "still heard");
    opened = true;
    reader.join();
    if (readEnd >= 0) ::close(readEnd);
    EXPECT_FALSE(waited) << "the log waited for the pipe's reader";
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("лог .*engine.log: не обычный файл\n.*still heard\n"));
}

TEST(Log, WritesIntoNoFileOfAnotherUsersAtItsName) {
    if (!test::inOwnNamespacesWithUsers()) return;
    // A folder where everybody may make files, as /tmp is.
    const fs::path shared = "/run/everybody";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path path = shared / "engine.log";
    const test::CommandResult planted = test::runCommand(
        test::asUser(test::kFirstOtherUser, {}, {"sh", "-c", R"(touch "$0" && chmod 666 "$0")", path.string()}));
    ASSERT_EQ(planted.status, 0) << planted.errors;

    testing::internal::CaptureStderr();
    zv_logf(zv_log_open(path, false).get(), "the performer's own");
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("лог .*engine.log: файл другого пользователя\n.*the performer's own\n"));
    EXPECT_EQ(fs::file_size(path), 0U);
}

TEST(Log, SweepsOldAndSurplusLogsOfTheDefaultFolderOnly) {
    const test::PrivateHome home;
    const fs::path folder = zv_log_default_folder();
    makeFile(folder / "artist.log", 100 * kMiB, 30);
    makeFile(folder / "artist-1.log", 60 * kMiB, 3);
    makeFile(folder / "artist.log.20240501-120000", 60 * kMiB, 2);
    makeFile(folder / "other.log", 150 * kMiB, 4);
    makeFile(folder / "other.log.1", 1, 15);
    makeFile(folder / "notes.txt", 1, 99);
    makeFile(home.path() / "elsewhere/old.log", 1, 99);

    EXPECT_EQ(zv_log_sweep(home.path() / "elsewhere", ""), 0);
    EXPECT_EQ(zv_log_sweep(folder, folder / "artist.log"), 2);
    EXPECT_THAT(namesIn(folder),
                testing::ElementsAre("artist.log", "artist.log.20240501-120000", "notes.txt", "other.log"));
}

} // namespace
} // namespace zv
