#include "os/files.h"
#include "runtime/user_defaults.h"
#include "standins/studio/studio.h"
#include "standins/web/web_server.h"
#include "support/app/running_application.h"
#include "support/basics/build_paths.h"
#include "support/basics/private_home.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"
#include "support/system/private_bus.h"
#include "support/system/private_keyring.h"
#include "support/tls/test_ca.h"

#include <gmock/gmock.h>

#include <csignal>

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kReady = "скачана, встанет при выходе";
constexpr const char* kAnnounced = "обновления: приложение обновилось до 1.10";

/// The real program installed for the user as 1.9, and published as 1.10 on a local feed by the release script.
class SelfUpdate : public testing::Test {
protected:
    /// Returns the members of the service profile that name the feed.
    nlohmann::json publish() {
        server.emplace(TestCa::shared().issue({"127.0.0.1"}));
        const QString site = "https://127.0.0.1:" + QString::number(server->listen("127.0.0.1"));
        server->route("GET", "/*", [this](const standin::Request& request) {
            const auto file = os::readFile(home.path() / "site" / request.lastSegment().toStdString());
            return standin::Response{200, QByteArray::fromStdString(file.value_or(""))};
        });
        mustRun({ZV_CMAKE, "--install", ZV_BUILD_FOLDER, "--prefix", home.path() / "tree"});
        mustRun({"openssl", "genpkey", "-algorithm", "ed25519", "-out", home.path() / "key.pem"});
        std::string said;
        for (const auto& [version, build] : {std::pair{"1.9", "9"}, std::pair{"1.10", "10"}}) {
            said = mustRun({sourcePath("packaging/release"), "--tree", home.path() / "tree", "--version", version,
                            "--build", build, "--key", home.path() / "key.pem", "--out", home.path() / "site", "--url",
                            site.toStdString()});
            if (std::string(build) == "9") {
                mustRun(
                    {sourcePath("packaging/install-for-user"), home.path() / "site/zolvane-performer-9.tar.gz", root});
            }
        }
        const std::string key = said.substr(said.rfind(' ') + 1);
        return {{"update_feed", (site + "/feed").toStdString()}, {"update_key", key.substr(0, key.size() - 1)}};
    }

    /// The service profile: the feed, its key, and the authority that the local feed's certificate comes from.
    [[nodiscard]] fs::path profileOnlyForUpdates() {
        nlohmann::json profile = publish();
        profile["ca_file"] = "ca.pem";
        EXPECT_FALSE(os::writeFileAtomically(home.path() / "ca.pem", TestCa::shared().pem()));
        EXPECT_FALSE(os::writeFileAtomically(home.path() / "service.json", profile.dump()));
        return home.path() / "service.json";
    }

    [[nodiscard]] RunningApplication start(const fs::path& profile, const Command& arguments = {"--sim-card"}) {
        if (!display) display.emplace();
        return RunningApplication(*display, arguments, {{"ZOLVANE_SERVICE_PROFILE", profile.string()}},
                                  root / "current/bin/PerformerApp");
    }

    [[nodiscard]] std::string current() const { return fs::read_symlink(root / "current").string(); }

    const PrivateHome home;
    const fs::path root = home.path() / "performer";
    std::optional<standin::WebServer> server;
    std::optional<PrivateDisplay> display;
};

TEST_F(SelfUpdate, FindsTheNextVersionSwitchesAtQuitAndSurvivesAKillAtEveryStage) {
    const fs::path profile = profileOnlyForUpdates();
    {
        server->addFault({.path = "/zolvane", .kind = standin::Fault::Kind::stallBody, .times = 1});
        RunningApplication app = start(profile);
        ASSERT_TRUE(spinUntil([&] { return !server->requests("/zolvane").empty(); }));
        app.process().kill();
    }
    EXPECT_EQ(current(), "versions/9");
    {
        RunningApplication app = start(profile); // the download starts over
        ASSERT_TRUE(app.waitForLog(kReady));
        app.process().kill();
    }
    EXPECT_EQ(current(), "versions/9");
    {
        RunningApplication app = start(profile);
        ASSERT_TRUE(app.waitForLog(kReady));
        EXPECT_THAT(app.log().toStdString(), Not(HasSubstr(kAnnounced)));
        app.process().signal(SIGINT);
        EXPECT_EQ(app.waitForExit(), 0);
    }
    EXPECT_EQ(current(), "versions/10");
    {
        RunningApplication app = start(profile);
        EXPECT_TRUE(app.waitForLog(kAnnounced));
        EXPECT_TRUE(app.waitFor(Wanted::containing("was updated to version 1.10")));
        app.click("OK");
        EXPECT_TRUE(app.waitUntilGone(Wanted::containing("was updated to version 1.10")));
        app.process().signal(SIGINT);
        EXPECT_EQ(app.waitForExit(), 0);
    }
    EXPECT_FALSE(fs::exists(root / "versions/9")) << "the old version is removed once the new one has run";
    const std::size_t checks = server->requests("/feed").size();
    RunningApplication again = start(profile);
    // The notice is decided at launch, before the launch check asks the feed.
    ASSERT_TRUE(spinUntil([&] { return server->requests("/feed").size() > checks; }));
    EXPECT_THAT(again.log().toStdString(), Not(HasSubstr(kAnnounced)));
}

TEST_F(SelfUpdate, TheUserMayRestartIntoAWaitingUpdateAtOnce) {
    const fs::path profile = profileOnlyForUpdates();
    RunningApplication app = start(profile);
    const pid_t pid = app.process().pid();
    ASSERT_TRUE(app.waitForLog(kReady));
    app.click("Vantrell Doveda");
    app.click("Check for Updates…");
    app.click("Restart now");
    ASSERT_TRUE(app.waitForLog(kAnnounced)) << "the new version runs";
    EXPECT_EQ(app.process().pid(), pid) << "in the same process, which the desktop still knows";
    EXPECT_EQ(current(), "versions/10");
    EXPECT_TRUE(app.waitFor(Wanted::containing("was updated to version 1.10")));
}

// A release whose package the server no longer has: the updates card says that the check failed, and does not offer
// the version as one that installs itself; in either language.
TEST_F(SelfUpdate, AReleaseWhosePackageIsGoneIsNotOfferedOnTheUpdatesCard) {
    const fs::path profile = profileOnlyForUpdates();
    server->addFault({.path = "/zolvane", .response = {.status = 404, .body = "gone"}});
    UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
    const struct {
        const char* language;
        const char* settings;
        const char* about;
        const char* failed;
        const char* available;
    } languages[] = {
        {"en", "Settings", "About", "Couldn’t check for updates", "Version 1.10"},
        {"ru", "Настройки", "О программе", "Не удалось проверить обновления", "Доступна версия 1.10"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        if (!display) display.emplace();
        RunningApplication app(*display, {"--sim-card"},
                               {{"ZOLVANE_SERVICE_PROFILE", profile.string()}, {"PERFORMER_LANG", l.language}},
                               root / "current/bin/PerformerApp");
        ASSERT_TRUE(app.waitForLog("обновления: HTTP 404"));
        app.click(Wanted(l.settings).withRole("push button").inWindow("ZOLVANE"));
        app.click(Wanted(l.about).withRole("push button").inWindow(l.settings));
        EXPECT_TRUE(app.waitFor(Wanted::containing(l.failed).inWindow(l.settings)));
        EXPECT_FALSE(app.find(Wanted::containing(l.available)));
        display->saveScreenshot(artifactPath(std::string("app/update-package-gone-") + l.language + ".png"));
        app.process().signal(SIGINT);
        EXPECT_EQ(app.waitForExit(), 0);
    }
    EXPECT_EQ(current(), "versions/9");
}

TEST_F(SelfUpdate, AJoinThatNeedsANewerVersionUpdatesRelaunchesAndJoinsFromItsTicket) {
    if (!inOwnNamespaces(standin::Service::hosts())) return;
    standin::StudioService service;
    const PrivateBus bus;
    const PrivateKeyring keyring(bus);
    service.amendProfile(publish());
    // The setup assistant would otherwise open over the idle screen and take the keyboard.
    UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
    service.rooms.requireUpdate("artist");
    standin::Studio studio(service,
                           {.way = standin::StudioOptions::Way::room, .admitsAtOnce = false, .toneAmplitude = 0});

    RunningApplication app = start(service.profileFile(), {"--sim-card", "--allow-loopback"});
    const pid_t pid = app.process().pid();
    // The main screen with contacts takes a link in the lead of their start view.
    const Wanted leadLink = Wanted("Session link").withRole("text");
    ASSERT_TRUE(app.waitFor(leadLink));
    app.click(leadLink);
    app.type(studio.inviteLink().toStdString());
    app.key("Return");
    const Wanted nameField = Wanted("Your name").withRole("text");
    ASSERT_TRUE(app.waitFor(nameField));
    app.click(nameField);
    app.type("Maria");
    app.key("Return");
    const Wanted refused = Wanted::containing("The studio uses a newer version");
    ASSERT_TRUE(app.waitFor(refused)) << "the room refuses 1.9";

    service.rooms.requireUpdate(std::nullopt);
    // "Update and join" lies right under the words; the card's buttons carry no name of their own.
    const QRect words = app.control(refused).frame;
    app.moveTo({words.center().x(), words.bottom() + 4 + 16});
    display->xdotool({"click", "1"});
    ASSERT_TRUE(app.waitForLog("guest: joining after update (saved ticket)"));
    EXPECT_EQ(app.process().pid(), pid) << "the new version runs in the same process";
    EXPECT_EQ(current(), "versions/10");
    EXPECT_TRUE(spinUntil([&] { return studio.waitingGuests() == QStringList{"Maria"}; })) << app.log().toStdString();
}

} // namespace
} // namespace zv::test
