// Every file the program keeps between runs, cut short or overwritten with noise, must still leave a program that
// starts, and must cost none of the other files: above all not a take in the blackbox. A file that the program
// moves aside counts as kept.

#include "e2e/app/direct_session.h"
#include "os/files.h"
#include "os/folders.h"

#include <gmock/gmock.h>

#include <map>
#include <random>
#include <set>

namespace zv::test {
namespace {

using Files = std::set<std::filesystem::path>;
using Contents = std::map<std::filesystem::path, std::string>;

/// What the program keeps: everything below the private home but the runtime and temporary folders, and what the
/// window manager leaves.
Files keptFiles(const std::filesystem::path& home) {
    Files found;
    const std::filesystem::path passing[] = {os::folder(os::Folder::runtime), os::folder(os::Folder::temporary),
                                             os::folder(os::Folder::cache) / "openbox"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        const bool passes = std::ranges::any_of(passing, [&](const auto& folder) {
            return std::mismatch(folder.begin(), folder.end(), entry.path().begin(), entry.path().end()).first ==
                   folder.end();
        });
        if (entry.is_regular_file() && !passes) found.insert(entry.path());
    }
    return found;
}

Contents contents(const Files& files) {
    Contents read;
    for (const auto& file : files) read[file] = os::readFile(file).value_or("");
    return read;
}

bool inBlackbox(const std::filesystem::path& file) {
    return file.string().find("/blackbox/") != std::string::npos;
}

/// Whether a file that was there before a start is there after it, or moved aside with its bytes. A segment of the
/// blackbox may also leave whole, its sound and its sidecar together, where another of the same run holds the same
/// sound: the simulated card plays the same frames at every start, and two starts within one second record under one
/// run's name.
bool kept(const std::filesystem::path& file, const std::string& bytes, const Contents& before, const Contents& after) {
    const auto holds = [&](const std::string& wanted, const std::filesystem::path& extension) {
        return std::ranges::any_of(after, [&](const auto& moved) {
            return moved.second == wanted && (extension.empty() || moved.first.extension() == extension);
        });
    };
    if (after.contains(file) || holds(bytes, {})) return true;
    if (!inBlackbox(file)) return false;
    auto sound = file;
    auto sidecar = file;
    sound.replace_extension(".caf");
    sidecar.replace_extension(".json");
    return !after.contains(sound) && !after.contains(sidecar) && before.contains(sound) &&
           holds(before.at(sound), ".caf");
}

/// Files that a session with the service would leave, in a shape that each reader would at least begin to parse.
void plantServiceFiles() {
    const std::string record = R"({"version": 1, "saved": 1798480729, "entries": [{"name": "eu1", "at": 1798480729}]})";
    const std::filesystem::path data = os::folder(os::Folder::data);
    const std::filesystem::path cache = os::folder(os::Folder::cache);
    const std::pair<std::filesystem::path, std::string> planted[] = {
        {os::folder(os::Folder::config) / "com.tarnquill.zolvane.performer.json",
         R"({"ZVTitleBarAction": "minimize"})"},
        {data / "com.vantrell.zolvane.artist/profile.json", record},
        {data / "com.vantrell.zolvane.artist/profile.seal.json", record},
        {data / "com.vantrell.zolvane.artist/profile.blobs.json", record},
        {data / "ZOLVANE/api-route.json", record},
        {data / "ZOLVANE/bootstrap.json", record},
        {data / "ZOLVANE/calib.json", record},
        {data / "Vantrell/Install/restart-audio", "1798480729\n"},
        {data / "Vantrell/Install/restart-pending", "1798480729\n"},
        {cache / "ZOLVANE/node-verdict.json", record},
        {cache / "ZOLVANE/udp-verdict.tsv", "eu1.zolvane.test\t1798480729\tblocked\n"},
    };
    for (const auto& [file, content] : planted) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_FALSE(os::writeFileAtomically(file, content)) << file;
    }
}

std::string garbage(std::size_t size, std::uint32_t seed) {
    std::minstd_rand random(seed);
    std::string bytes(std::max<std::size_t>(size, 64), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

TEST_F(DirectSession, AStateFileCutShortOrGarbledLeavesAProgramThatStartsAndKeepsEveryOtherFile) {
    start();
    ASSERT_TRUE(recordTake(3));
    ASSERT_TRUE(quitBySignal());
    app.reset();

    plantServiceFiles();
    const Files files = keptFiles(home.path());
    ASSERT_TRUE(std::ranges::any_of(files, [](const auto& file) { return inBlackbox(file); }))
        << "the take left nothing in the blackbox";

    std::uint32_t seed = 20;
    for (const auto& file : files) {
        const std::string original = os::readFile(file).value_or("");
        const std::pair<const char*, std::string> damages[] = {
            {"cut to half", original.substr(0, original.size() / 2)},
            {"garbled", garbage(original.size(), ++seed)},
        };
        for (const auto& [damage, content] : damages) {
            SCOPED_TRACE(file.string() + " " + damage);
            ASSERT_FALSE(os::writeFileAtomically(file, content));
            const Contents before = contents(keptFiles(home.path()));
            EXPECT_NO_THROW(start());
            if (app) {
                EXPECT_TRUE(quitBySignal());
                app.reset();
            }
            const Contents after = contents(keptFiles(home.path()));
            for (const auto& [was, bytes] : before) {
                if (was == file && !inBlackbox(was)) continue;
                EXPECT_TRUE(kept(was, bytes, before, after)) << was << " is gone";
            }
        }
        ASSERT_FALSE(os::writeFileAtomically(file, original));
    }
}

// The one file without which it cannot start: it says which and exits.
TEST(StateFiles, ABadServiceProfileIsAClearFatalError) {
    const std::filesystem::path profile = os::folder(os::Folder::home) / "service.json";
    const std::string valid = R"({"domain": "music.test", "api_host": "a.other.test", "room_host": "fra.music.test"})";
    for (const std::string& content : {valid.substr(0, valid.size() / 2), garbage(valid.size(), 7)}) {
        ASSERT_FALSE(os::writeFileAtomically(profile, content));
        const CommandResult result =
            runCommand({RunningApplication::builtProgram()},
                       {{"ZOLVANE_SERVICE_PROFILE", profile}, {"QT_QPA_PLATFORM", std::nullopt}});
        EXPECT_EQ(result.status, 1) << result.errors;
        EXPECT_THAT(result.errors, testing::HasSubstr(profile.string() + ": "));
    }
}

} // namespace
} // namespace zv::test
