// The per-user install script, given what a person might hand it in place of a release package.

#include "launch_checks.h"
#include "os/files.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/system/private_bus.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

TEST(InstallForUser, RefusesWhatIsNoReleasePackageAndSaysWhyWithoutATraceback) {
    const std::string script = sourcePath("packaging/install-for-user");
    const struct {
        const char* what;
        std::optional<std::string> info; ///< share/zolvane/info.json, if the package has one
        bool program;                    ///< whether it has bin/PerformerApp
        int status;
        const char* says; ///< on standard error, or on standard output after a success
    } cases[] = {
        {"a release", R"({"CFBundleVersion": "12"})", true, 0, "Installed build 12 as "},
        {"no description", std::nullopt, true, 1, "it has no share/zolvane/info.json"},
        {"no program", R"({"CFBundleVersion": "12"})", false, 1, "it has no bin/PerformerApp"},
        {"a description that is no JSON", "not json", true, 1, "gives no build number"},
        {"no build number", "{}", true, 1, "gives no build number"},
        {"a build number that is a number", R"({"CFBundleVersion": 12})", true, 1, "gives no build number"},
        {"a negative build number", R"({"CFBundleVersion": "-3"})", true, 1, "gives no build number"},
        {"a build number that names a folder", R"({"CFBundleVersion": "../12"})", true, 1, "gives no build number"},
    };
    for (const auto& [what, info, program, status, says] : cases) {
        const TempFolder folder;
        const fs::path tree = folder.path() / "tree";
        fs::create_directories(tree / "share");
        if (info) ASSERT_FALSE(os::writeFileAtomically(tree / "share/zolvane/info.json", *info));
        if (program) ASSERT_FALSE(os::writeFileAtomically(tree / "bin/PerformerApp", "#!/bin/sh\n", 0755));
        const fs::path package = folder.path() / "package.tar.gz";
        mustRun({"tar", "--create", "--gzip", "--file", package, "--directory", tree, "."});

        const fs::path root = folder.path() / "root";
        const CommandResult ran = runCommand({script, package, root}, {{"XDG_DATA_HOME", folder.path() / "data"}});
        EXPECT_EQ(ran.status, status) << what << ": " << ran.errors;
        EXPECT_NE((status == 0 ? ran.output : ran.errors).find(says), std::string::npos) << what << ": " << ran.errors;
        EXPECT_EQ(ran.errors.find("Traceback"), std::string::npos) << what;
        EXPECT_EQ(fs::exists(root / "current/bin/PerformerApp"), status == 0) << what;
    }
}

TEST(InstallForUser, TellsItsUsageWhenAskedAndFailsWithoutAPackage) {
    const std::string script = sourcePath("packaging/install-for-user");
    const CommandResult help = runCommand({script, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("PACKAGE [ROOT]"), std::string::npos) << help.output;

    const TempFolder folder;
    const CommandResult absent = runCommand({script, folder.path() / "absent.tar.gz", folder.path() / "root"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(absent.errors.find("absent.tar.gz is no release package of ZOLVANE performer: it cannot be unpacked"),
              std::string::npos)
        << absent.errors;
    EXPECT_EQ(runCommand({script}).status, 2);
}

TEST(InstallForUser, WritesAnEntryAndABusServiceThatStartTheProgramFromAHomeOfAnyName) {
    const std::string script = sourcePath("packaging/install-for-user");
    const std::string id = "com.vantrell.zolvane.performer";
    const TempFolder folder;
    // Each character that an Exec line's quoting gives a meaning to, a field code, and a line break.
    const fs::path home = folder.path() / "Jo \"DJ\" $HOME `id` \\n 100%U & 'co'\nb";
    const fs::path said = folder.path() / "said";

    // A package whose entry and service are made from their templates as an install to /usr makes them, and whose
    // program writes down how it was started, then fails so that the bus need not wait for it to take its name.
    const fs::path tree = folder.path() / "tree";
    const auto configured = [&](const char* name) {
        const std::string text = os::readFile(sourcePath(std::string("packaging/") + name)).value_or("");
        return std::regex_replace(std::regex_replace(text, std::regex("@ZV_INSTALLED_PROGRAMS@"), "/usr/bin"),
                                  std::regex("@ZV_APPLICATION_ID@"), id);
    };
    ASSERT_FALSE(os::writeFileAtomically(tree / "share/zolvane/info.json", R"({"CFBundleVersion": "12"})"));
    ASSERT_FALSE(
        os::writeFileAtomically(tree / "share/applications" / (id + ".desktop"), configured("application.desktop.in")));
    ASSERT_FALSE(os::writeFileAtomically(tree / "share/dbus-1/services" / (id + ".service"),
                                         configured("application.service.in")));
    writeTellingProgram(tree / "bin/PerformerApp", said);
    const fs::path package = folder.path() / "package.tar.gz";
    mustRun({"tar", "--create", "--gzip", "--file", package, "--directory", tree, "."});

    fs::create_directories(home);
    const CommandResult installed = runCommand({script, package}, {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}});
    ASSERT_EQ(installed.status, 0) << installed.errors;
    const fs::path data = home / ".local/share";
    const std::string started = (data / "zolvane-performer/current/bin/PerformerApp").string() + "\n1\n";

    // A launcher without the bus runs the entry's Exec line, and the bus runs its service's.
    EXPECT_EQ(saidWhenLaunched(data / "applications" / (id + ".desktop"), said, started), started);
    EXPECT_EQ(saidWhenActivated(data / "dbus-1/services" / (id + ".service"), id, said), started);
}

} // namespace
} // namespace zv::test
