// What `cmake --install` writes to name the installed programs, read by the programs that start them.

#include "launch_checks.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"

#include <gtest/gtest.h>

#include <regex>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

TEST(CmakeInstall, WritesEntriesThatStartItsProgramsFromAPrefixOfAnyName) {
    const std::string id = "com.vantrell.zolvane.performer";
    const TempFolder folder;
    const fs::path said = folder / "said";
    const struct {
        const char* what;
        fs::path prefix;
        bool unit; ///< whether systemd can start a program there
    } cases[] = {
        {"a blank, $, %, a field code and a backquote", folder / "studio $HOME 100%U `id` & co", true},
        // CMake itself turns a backslash in a prefix into a slash.
        {"quotes and a line break", folder / "Jo \"DJ\" 'co'\nb", false},
    };
    for (const auto& [what, prefix, unit] : cases) {
        writeTellingProgram(prefix / "bin/PerformerApp", said);
        const CommandResult installed =
            runCommand({ZV_CMAKE, "--install", ZV_BUILD_FOLDER, "--prefix", prefix, "--component", "entries"});
        EXPECT_EQ(installed.status == 0, unit) << what << ": " << installed.errors;

        const std::string started = (prefix / "bin/PerformerApp").string() + "\n1\n";
        EXPECT_EQ(saidWhenLaunched(prefix / "share/applications" / (id + ".desktop"), said, started), started) << what;
        EXPECT_EQ(saidWhenActivated(prefix / "share/dbus-1/services" / (id + ".service"), id, said), started) << what;

        const fs::path daemonUnit = prefix / "lib/systemd/system/com.vantrell.artist.airhushd.service";
        if (unit) {
            // systemd names the program it would start, and finds it missing.
            const CommandResult verified = runCommand({"systemd-analyze", "verify", "--man=no", daemonUnit});
            EXPECT_NE(verified.errors.find("Command " + (prefix / "bin/airhushd").string() + " is not executable"),
                      std::string::npos)
                << what << ": " << verified.errors;
        } else {
            EXPECT_FALSE(fs::exists(daemonUnit)) << what;
            // CMake breaks the message's lines where it likes.
            const std::string errors = std::regex_replace(installed.errors, std::regex("\\s+"), " ");
            EXPECT_NE(errors.find("systemd starts no program from a folder whose name holds a quote or a control"),
                      std::string::npos)
                << what << ": " << installed.errors;
        }
    }
}

} // namespace
} // namespace zv::test
