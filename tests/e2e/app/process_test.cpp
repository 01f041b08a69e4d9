#include "os/files.h"
#include "os/folders.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/basics/temp_folder.h"
#include "support/tls/test_ca.h"

#include <gmock/gmock.h>

#include <csignal>

namespace zv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kProgram = RunningApplication::builtProgram();

TEST(Process, ASecondOneHandsItsLinksToTheFirstAndNoKeyIsLogged) {
    const PrivateDisplay display;
    RunningApplication first(display, {"--demo", "--sim-card"});
    display.xdotool({"windowminimize", "--sync", first.windowID()});

    // Both reach it, and it refuses both: the one as no invitation, the other as another server's.
    const CommandResult second = runCommand({kProgram, "zolvane://nowhere#secret", "https://example.test/#secret"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.errors, "ZOLVANE is already running (pid " + std::to_string(first.process().pid()) +
                                 "): brought it to front, not starting a second instance\n"
                                 "ZOLVANE did not take a link: it is not an invitation link\n"
                                 "ZOLVANE refused the link to example.test: it leads to a server that is not "
                                 "ZOLVANE's\n");
    EXPECT_TRUE(first.waitForLog("links from the desktop: 2"));
    EXPECT_TRUE(display.waitForWindow("^ZOLVANE$"));
    EXPECT_THAT(first.log().toStdString(), Not(HasSubstr("secret")));

    const PrivateHome elsewhere;
    const ScopedVariable sameDisplay("DISPLAY", display.name());
    RunningApplication apart(display, {"--demo", "--sim-card"});
    EXPECT_TRUE(first.process().running());
}

TEST(Process, IsNotHeldUpByAnInstanceThatWasKilled) {
    const PrivateDisplay display;
    RunningApplication(display, {"--demo", "--sim-card"}).process().kill();
    EXPECT_NO_THROW(RunningApplication(display, {"--demo", "--sim-card"}));
}

TEST(Process, SaysWhyItCannotStart) {
    const std::filesystem::path badProfile = os::folder(os::Folder::home) / "service.json";
    ASSERT_FALSE(os::writeFileAtomically(badProfile, "{"));
    const std::pair<EnvironmentChanges, std::string> cases[] = {
        {{{"DISPLAY", std::nullopt}}, "DISPLAY is not set"},
        {{{"DISPLAY", "/nowhere:7"}}, "does not answer"},
        {{{"ZOLVANE_SERVICE_PROFILE", badProfile}}, badProfile},
    };
    for (auto [environment, reason] : cases) {
        environment["QT_QPA_PLATFORM"] = std::nullopt;
        const CommandResult result = runCommand({kProgram}, environment);
        EXPECT_EQ(result.status, 1) << reason;
        EXPECT_THAT(result.errors, HasSubstr(reason));
    }
}

TEST(Process, ReadsTheAuthorityThatItsProfileNamesWithoutAWarning) {
    const std::filesystem::path home = os::folder(os::Folder::home);
    ASSERT_FALSE(os::writeFileAtomically(home / "ca.pem", TestCa::shared().pem()));
    ASSERT_FALSE(os::writeFileAtomically(home / "service.json", R"({"ca_file": "ca.pem"})"));
    const CommandResult result = runCommand({kProgram}, {{"ZOLVANE_SERVICE_PROFILE", home / "service.json"},
                                                         {"DISPLAY", std::nullopt},
                                                         {"QT_QPA_PLATFORM", std::nullopt}});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("DISPLAY is not set"));
    EXPECT_THAT(result.errors, Not(HasSubstr("QObject")));
}

TEST(Process, WithoutAnAudioServerOrAKeyringTheWindowSaysThatThereIsNoDevice) {
    const PrivateDisplay display;
    RunningApplication app(display, {"--demo"});
    EXPECT_TRUE(app.waitFor(Wanted::containing("No output device was found")));
    app.saveScreenshot("no-device");
    app.process().signal(SIGINT);
    EXPECT_EQ(app.waitForExit(), 0);
}

TEST(Process, ItsHelpSaysThatOtherUsersCanReadACommandLine) {
    const CommandResult help = runCommand({kProgram, "--help"}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.output, HasSubstr("--join -"));
    EXPECT_THAT(help.output, HasSubstr("A link or a token typed on a command line can be seen by the other users"));
}

TEST(Process, TheAboutShotNeedsNoDisplayAndReportsAFileThatItCannotWrite) {
    const CommandResult written = runCommand({kProgram, "--about-shot", artifactPath("app/about.png")});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.output, "about-shot ok\n");
    const CommandResult refused = runCommand({kProgram, "--about-shot", "/nowhere/about.png"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "about-shot FAIL\n");

    // A link planted at the name, in a folder that others can write to, leads nowhere.
    const TempFolder folder;
    const std::filesystem::path precious = folder.path() / "precious.txt";
    ASSERT_FALSE(os::writeFileAtomically(precious, "kept"));
    std::filesystem::create_symlink(precious, folder.path() / "about.png");
    const CommandResult linked = runCommand({kProgram, "--about-shot", folder.path() / "about.png"});
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.output, "about-shot FAIL\n");
    EXPECT_TRUE(os::readFile(precious) == "kept");
}

TEST(Installation, RunsFromItsPrefixAndItsDesktopEntryAndUnitNameItsPrograms) {
    const PrivateHome home;
    const std::filesystem::path prefix = home.path() / "opt";
    mustRun({ZV_CMAKE, "--install", ZV_BUILD_FOLDER, "--prefix", prefix});
    const auto content = [&](const char* file) { return os::readFile(prefix / file).value_or(""); };
    const std::string program = prefix / "bin/PerformerApp";

    const std::string entry = content("share/applications/com.vantrell.zolvane.performer.desktop");
    EXPECT_THAT(entry, HasSubstr("Exec=env ZOLVANE_LOG_FILE=1 \"" + program + "\" %U"));
    EXPECT_THAT(entry, HasSubstr("x-scheme-handler/zolvane"));
    EXPECT_THAT(entry, HasSubstr("\nDBusActivatable=true\n"));
    EXPECT_EQ(content("share/dbus-1/services/com.vantrell.zolvane.performer.service"),
              "[D-BUS Service]\nName=com.vantrell.zolvane.performer\nExec=/usr/bin/env ZOLVANE_LOG_FILE=1 \"" +
                  program + "\"\n");
    EXPECT_THAT(content("share/icons/hicolor/scalable/apps/com.vantrell.zolvane.performer.svg"), HasSubstr("<svg"));
    EXPECT_THAT(content("lib/systemd/system/com.vantrell.artist.airhushd.service"), HasSubstr(prefix / "bin/airhushd"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "bin/airhushd"));

    const PrivateDisplay display;
    RunningApplication app(display, {"--demo", "--sim-card"}, {{"ZOLVANE_LOG_FILE", "1"}}, program);
    EXPECT_TRUE(app.waitFor("Leave"));
    const std::filesystem::directory_iterator logs(os::folder(os::Folder::logs) / "ZOLVANE");
    EXPECT_TRUE(std::any_of(begin(logs), end(logs), [](const auto& log) {
        return os::readFile(log).value_or("").find("ZOLVANE: sound: own monitoring") != std::string::npos;
    }));
}

} // namespace
} // namespace zv::test
