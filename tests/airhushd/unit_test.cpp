// The daemon's unit as systemd reads it, without a running systemd.

#include "os/files.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"

#include <gmock/gmock.h>

#include <regex>

namespace zv {
namespace {

constexpr const char* kUnit = "com.vantrell.artist.airhushd";

TEST(Unit, IsSandboxedAsARootDaemonOfOnePurpose) {
    const test::TempFolder folder;
    std::string service =
        os::readFile(test::sourcePath(std::string("packaging/systemd/") + kUnit + ".service.in")).value();
    service = std::regex_replace(service, std::regex("@ZV_INSTALLED_PROGRAMS@"),
                                 test::programPath("airhushd").parent_path().string());
    const std::filesystem::path unit = folder / (std::string(kUnit) + ".service");
    ASSERT_FALSE(os::writeFileAtomically(unit, service, os::kPublicFileMode));
    std::filesystem::copy_file(test::sourcePath(std::string("packaging/systemd/") + kUnit + ".socket"),
                               folder / (std::string(kUnit) + ".socket"));

    const test::CommandResult rating = test::runCommand({"systemd-analyze", "security", "--offline=yes", unit});
    std::smatch level;
    ASSERT_TRUE(std::regex_search(rating.output, level, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
        << rating.output << rating.errors;
    EXPECT_LE(std::stod(level[1]), 1.5) << rating.output;
}

} // namespace
} // namespace zv
