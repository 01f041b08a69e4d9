#include "os/crypto.h"
#include "os/files.h"
#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "runtime/resources.h"
#include "services/update/app_updater.h"
#include "services/update/driver/driver_notice.h"
#include "standins/web/web_server.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

namespace fs = std::filesystem;
using Kind = UpdateStatus::Kind;
using testing::Contains;

/// Remembers which window is showing, and what its buttons would do.
struct RecordedWindows final : StandardUpdateDriver {
    void askPermission(std::function<void(bool)>) override { showing = "permission"; }
    void showUserInitiatedCheck(Action) override { showing = "checking"; }
    void showUpdateFound(const UpdateItem&, FoundUpdateState, UpdateReply given) override {
        showing = "found", reply = given;
    }
    void showReleaseNotes(const QString& text) override { notes = text; }
    void showReleaseNotesFailed(const UpdateError&) override {}
    void showUpdateNotFound(const UpdateError&, Action given) override { showing = "not found", close = given; }
    void showUpdaterError(const UpdateError&, Action given) override { showing = "error", close = given; }
    void showDownloadStarted(Action) override { showing = "downloading"; }
    void showExpectedLength(std::uint64_t) override {}
    void showDataReceived(std::uint64_t) override {}
    void showExtractionStarted() override { showing = "extracting"; }
    void showExtractionProgress(double) override {}
    void showReadyToInstall(UpdateReply given) override { showing = "ready", reply = given; }
    void showUpdateInFocus() override {}
    void showInstalling(bool, Action) override { showing = "installing"; }
    void showInstalled(bool, Action) override { showing = "installed"; }
    void dismissInstallation() override { showing.clear(); }
    void lift() override {}
    void showNotice(const QString& message, const QString&, Action given) override { showing = message, close = given; }

    QString showing;
    QString notes;
    UpdateReply reply;
    Action close;
};

/// Version 1.9 installed and 1.10 published, by the real scripts; the program is a script that prints its version.
struct Updates : testing::Test {
    Updates() {
        ServiceProfile::install({.caPem = QByteArray::fromStdString(test::TestCa::shared().pem())});
        site = "https://127.0.0.1:" + QString::number(server.listen("127.0.0.1"));
        server.route("GET", "/*", [this](const standin::Request& request) {
            return standin::Response{200, read(work / "site" / toPath(request.lastSegment()))};
        });
        test::mustRun({"openssl", "genpkey", "-algorithm", "ed25519", "-out", work / "key.pem"});
        seed = QByteArray::fromStdString(test::mustRun({"openssl", "pkey", "-in", work / "key.pem", "-outform", "DER"}))
                   .right(32);
        publish("1.9", 9);
        test::mustRun(
            {test::sourcePath("packaging/install-for-user"), work / "site/zolvane-performer-9.tar.gz", work / "root"});
        publish("1.10", 10);
    }

    static QByteArray read(const fs::path& file) { return QByteArray::fromStdString(os::readFile(file).value_or("")); }

    void publish(const std::string& version, int build) {
        ASSERT_FALSE(os::writeFileAtomically(work / "tree/bin/PerformerApp", "#!/bin/sh\nprintf " + version, 0755));
        ASSERT_FALSE(os::writeFileAtomically(work / "tree/share/zolvane/info.json", "{}"));
        test::mustRun({test::sourcePath("packaging/release"), "--tree", work / "tree", "--version", version, "--build",
                       std::to_string(build), "--notes", "Better.", "--key", work / "key.pem", "--out", work / "site",
                       "--url", site.toStdString()});
    }

    /// Changes the newest item and signs the feed again.
    void editRelease(const Json& changes) {
        editFeed([&](Json& document) { document["items"][0].update(changes); });
    }

    void editFeed(const std::function<void(Json&)>& change) {
        const QByteArray feed = read(work / "site/feed");
        Json document = *parseJson(feed.mid(feed.indexOf('\n')));
        change(document);
        const QByteArray text = dumpJson(document);
        const auto signature = os::ed25519Sign(byteSpan(seed).first<32>(), byteSpan(text));
        ASSERT_FALSE(os::writeFileAtomically(work / "site/feed",
                                             (toByteArray(signature).toBase64() + '\n' + text).toStdString()));
    }

    void launch() {
        const fs::path program = fs::canonical(work / "root/current/bin/PerformerApp");
        const AppInfo info = AppInfo::read(program.parent_path() / "../share/zolvane/info.json");
        const QByteArray key = toByteArray(os::ed25519PublicKey(byteSpan(seed).first<32>()));
        updater.reset();
        log.clear();
        updater.emplace(AppUpdater::Setup{
            .bundle = AppUpdater::withFeed(info, program, site + "/feed", key),
            .defaults = defaults,
            .inSession = [this] { return inSession; },
            .log = [this](const QString& line) { log << line; },
            .windows = windows,
            .host = {.clock = clock, .program = program, .quit = [this] { ++quitRequests; }},
        });
        updater->start();
        updater->showUpdatedNoticeIfNeeded([](const QString& version) { return "Now " + version; }, "OK");
    }

    /// Lets the updater poll, and its launch check begin, until `condition` holds.
    [[nodiscard]] bool pollUntil(const std::function<bool()>& condition) {
        clock.advance(UpdatePolicy::launchDelay);
        return test::spinUntil([&] {
            if (condition()) return true;
            if (clock.uptime() < pollLimit) clock.advance(UpdatePolicy::pollInterval);
            return false;
        });
    }
    [[nodiscard]] bool becomesReady() {
        return pollUntil([this] { return updater->readyVersion().has_value(); });
    }
    std::string nextStart() { return test::mustRun({work / "root/current/bin/PerformerApp"}); }

    const test::TempFolder work;
    standin::WebServer server{test::TestCa::shared().issue({"127.0.0.1"})};
    QString site;
    QByteArray seed;
    test::ManualClock clock;
    double pollLimit = clock.uptime() + 3600; ///< short of the daily check
    UserDefaults defaults;
    RecordedWindows windows;
    QStringList log;
    bool inSession = false;
    int quitRequests = 0;
    std::optional<AppUpdater> updater;
};

TEST_F(Updates, ADownloadedUpdateSwitchesAtQuitAndIsAnnouncedOnce) {
    editRelease({{DriverNotice::element, " 41 "}});
    launch();
    ASSERT_TRUE(becomesReady());
    EXPECT_EQ(updater->shownStatus(), UpdateStatus::available("1.10 (10)", true));
    EXPECT_EQ(DriverNotice::stored(defaults), 41);
    EXPECT_EQ(windows.showing, "");
    EXPECT_EQ(nextStart(), "1.9") << "a kill now changes nothing";

    EXPECT_FALSE(updater->prepareToQuit(false, {}));
    EXPECT_FALSE(updater->installAtQuit()) << "no relaunch";
    EXPECT_EQ(nextStart(), "1.10");

    launch();
    EXPECT_FALSE(fs::exists(work / "root/versions/9"));
    clock.advance(2);
    ASSERT_EQ(std::exchange(windows.showing, ""), "Now 1.10");
    windows.close();
    launch();
    ASSERT_TRUE(pollUntil([this] { return updater->lastCheck().has_value(); }));
    EXPECT_EQ(windows.showing, "");
    EXPECT_EQ(updater->status().kind, Kind::idle);
}

TEST_F(Updates, WhatAKillLeavesBehindStartsTheOldVersionAndUpdatesCleanly) {
    // What each stage leaves when the process dies in it: a download, an unpacking, a staged version that is not
    // current yet, and a new link that was not renamed over the old one.
    const std::function<void()> kills[] = {
        [&] { ASSERT_FALSE(os::writeFileAtomically(work / "root/downloads/Xy12ab/package", "half a pack")); },
        [&] { ASSERT_FALSE(os::writeFileAtomically(work / "root/downloads/Xy12ab/unpacked/bin/PerformerApp", "#!")); },
        [&] { fs::copy(work / "root/versions/9", work / "root/versions/10", fs::copy_options::recursive); },
        [&] { fs::create_symlink("versions/10", work / "root/current.new"); },
    };
    for (const auto& kill : kills) {
        kill();
        EXPECT_EQ(nextStart(), "1.9");
        launch();
        ASSERT_TRUE(becomesReady());
        EXPECT_FALSE(fs::exists(work / "root/downloads/Xy12ab"));
        EXPECT_FALSE(updater->prepareToQuit(false, {}));
        EXPECT_FALSE(updater->installAtQuit());
        EXPECT_EQ(nextStart(), "1.10");
        // Back to 1.9, for the next stage.
        fs::remove(work / "root/current");
        fs::create_symlink("versions/9", work / "root/current");
        fs::remove_all(work / "root/versions/10");
    }
}

TEST_F(Updates, AnUnsoundOrUnwantedReleaseInstallsNothing) {
    ASSERT_FALSE(os::writeFileAtomically(work / "evil", "x"));
    test::mustRun({"tar", "-C", work / "tree", "-czPf", work / "site/evil.tgz", "bin", "../evil"});
    const auto packageNamed = [&](const char* name) -> Json {
        const QByteArray bytes = read(work / "site" / name);
        const std::string unpacked = test::mustRun({"sh", "-c", "gzip -dc < \"$0\" | wc -c", work / "site" / name});
        return {{"url", site + "/" + name},
                {"length", bytes.size()},
                {"sha256", toHex(toByteArray(os::sha256(byteSpan(bytes))))},
                {"unpackedLength", std::stoll(unpacked)}};
    };
    const QByteArray goodFeed = read(work / "site/feed");
    const struct {
        Json changes;
        const char* logged;
    } cases[] = {
        {nullptr, "not signed"},
        {{{"sha256", std::string(64, '0')}}, "does not match"},
        {{{"length", 1'000'000}}, "does not match"},
        {{{"length", 10}}, "обновления: "},
        {packageNamed("evil.tgz"), "../evil lies outside"},
        {packageNamed("zolvane-performer-9.tar.gz"), "promised version"},
        // Fetched in the clear, the package would tell everybody on the way which version is coming.
        {{{"url", "http" + site.mid(5) + "/zolvane-performer-10.tar.gz"}}, "no usable package"},
        {{{"unpackedLength", 1000}}, "it unpacks to more than the update feed declares"},
        {{{"unpackedLength", std::int64_t{1} << 62}}, "not enough room on the disk"},
        {{{"unpackedLength", nullptr}}, "no usable package"},
        {{{"build", 8}}, nullptr},
        {{{"channel", "beta"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        ASSERT_FALSE(os::writeFileAtomically(work / "site/feed", goodFeed.toStdString() + " "));
        if (!c.changes.is_null()) editRelease(c.changes);
        launch();
        std::optional<UpdateNowState> state;
        updater->updateNow([&](UpdateNowState next) { state = next; });
        ASSERT_TRUE(test::spinUntil([&] { return state == UpdateNowState::failed() || quitRequests > 0; }));
        if (c.logged) EXPECT_TRUE(log.at(log.size() - 2).contains(c.logged)) << log.join('\n').toStdString();
        EXPECT_FALSE(updater->installAtQuit());
        EXPECT_EQ(nextStart(), "1.9");
        // Nor is anything of a refused package left on the disk.
        EXPECT_TRUE(!fs::exists(work / "root/downloads") || fs::is_empty(work / "root/downloads"));
    }
    launch();
    updater->setChannel(UpdateChannel::beta);
    EXPECT_TRUE(becomesReady());
}

// Whoever stands between the feed and the application may hand back a feed that was signed earlier, and so hide a
// release from it.
TEST_F(Updates, AFeedSignedBeforeTheNewestOneReadIsRefused) {
    const QByteArray published = read(work / "site/feed");
    editFeed([](Json& document) { document["published"] = document["published"].get<std::int64_t>() + 60; });
    const QByteArray later = read(work / "site/feed");
    launch();
    ASSERT_TRUE(becomesReady());

    ASSERT_FALSE(os::writeFileAtomically(work / "site/feed", published.toStdString()));
    launch();
    std::optional<UpdateNowState> state;
    updater->updateNow([&](UpdateNowState next) { state = next; });
    ASSERT_TRUE(test::spinUntil([&] { return state == UpdateNowState::failed() || quitRequests > 0; }));
    EXPECT_TRUE(log.join('\n').contains("older than one that was already read")) << log.join('\n').toStdString();
    EXPECT_EQ(quitRequests, 0);

    ASSERT_FALSE(os::writeFileAtomically(work / "site/feed", later.toStdString()));
    launch();
    EXPECT_TRUE(becomesReady()) << "the same feed again is no older";
}

TEST_F(Updates, ASessionCancelsTheDownloadAndAQuitDuringOneInstallsNothing) {
    server.addFault({.path = "/zolvane", .kind = standin::Fault::Kind::stallBody, .times = 1});
    launch();
    ASSERT_TRUE(pollUntil([this] { return !server.requests("/zolvane").empty(); }));
    inSession = true;
    ASSERT_TRUE(pollUntil([this] { return fs::is_empty(work / "root/downloads"); }));
    EXPECT_FALSE(updater->canCheck());
    EXPECT_EQ(server.requests("/feed").size(), 1U);

    inSession = false;
    ASSERT_TRUE(becomesReady()) << "the deferred check";
    inSession = true;
    bool mayQuit = false;
    ASSERT_TRUE(updater->prepareToQuit(true, [&] { mayQuit = true; }));
    clock.advance(UpdateFlow::flushDelay);
    EXPECT_TRUE(mayQuit);
    EXPECT_THAT(log, Contains("обновления: выход во время сессии — установка отложена"));
    EXPECT_FALSE(updater->installAtQuit());
    EXPECT_EQ(nextStart(), "1.9");
}

// "Check for Updates…" is lit again as the download ends, whether it brought the update or failed, and not only at
// the next poll: no poll comes here once the download has begun.
TEST_F(Updates, TheUserMayCheckAgainAsSoonAsADownloadEnds) {
    const QByteArray goodFeed = read(work / "site/feed");
    for (const bool fails : {true, false}) {
        ASSERT_FALSE(os::writeFileAtomically(work / "site/feed", goodFeed.toStdString()));
        if (fails) editRelease({{"sha256", std::string(64, '0')}});
        server.addFault({.path = "/zolvane", .kind = standin::Fault::Kind::hold, .times = 1});
        const std::size_t downloads = server.requests("/zolvane").size();
        launch();
        int changes = 0;
        updater->onChange = [&] { ++changes; };
        ASSERT_TRUE(pollUntil([&] { return server.requests("/zolvane").size() > downloads; })) << fails;
        clock.advance(UpdatePolicy::pollInterval); // a poll while the download waits
        ASSERT_FALSE(updater->canCheck()) << fails;
        changes = 0;
        server.releaseHeldAnswers();
        ASSERT_TRUE(test::spinUntil([&] { return updater->canCheck(); })) << fails;
        EXPECT_GT(changes, 0) << fails;
        EXPECT_EQ(updater->readyVersion().has_value(), !fails);
    }
}

TEST_F(Updates, TheLaunchCheckRunsInASessionButDownloadsOnlyAfterIt) {
    inSession = true;
    launch();
    ASSERT_TRUE(pollUntil([this] { return updater->lastCheck().has_value(); }));
    EXPECT_EQ(updater->status(), UpdateStatus::available("1.10 (10)", false));
    clock.advance(UpdatePolicy::checkInterval);
    EXPECT_EQ(server.requests().size(), 1U);
    inSession = false;
    EXPECT_TRUE(becomesReady());
}

TEST_F(Updates, AnUrgentUpdateReportsItsProgressAndRelaunches) {
    launch();
    std::vector<UpdateNowState> states;
    updater->updateNow([&](UpdateNowState state) { states.push_back(state); });
    ASSERT_TRUE(pollUntil([this] { return quitRequests > 0; }));
    EXPECT_EQ(updater->installAtQuit(), work / "root/current/bin/PerformerApp");
    EXPECT_EQ(nextStart(), "1.10");
    ASSERT_GE(states.size(), 6U);
    EXPECT_EQ(states[0], UpdateNowState::checking());
    EXPECT_EQ(states[1], UpdateNowState::downloading(std::nullopt));
    EXPECT_THAT(states, Contains(UpdateNowState::downloading(1)));
    EXPECT_EQ(states.back(), UpdateNowState::installing());
}

TEST_F(Updates, TheUsersOwnCheckShowsWindowsAndMayLeaveTheUpdateForLater) {
    launch();
    updater->setAutoCheck(false);
    clock.advance(UpdatePolicy::launchDelay);
    updater->checkNow();
    ASSERT_TRUE(test::spinUntil([this] { return windows.showing == "found"; }));
    EXPECT_EQ(windows.notes, "Better.");
    windows.reply(UpdateChoice::install);
    ASSERT_TRUE(test::spinUntil([this] { return windows.showing == "ready"; }));
    windows.reply(UpdateChoice::dismiss);
    clock.advance(1);
    EXPECT_EQ(quitRequests, 0);

    updater->checkNow();
    windows.reply(UpdateChoice::install);
    test::drain();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(server.requests("/feed").size(), 1U);
}

TEST_F(Updates, NeitherAStalledCheckNorAWindowThatASessionClosedBlocksTheNextCheck) {
    server.addFault({.kind = standin::Fault::Kind::silence, .times = 1});
    server.addFault({.response = {.status = 503}, .times = 1});
    launch();
    updater->setAutoCheck(false);
    clock.advance(1);
    updater->checkNow();
    ASSERT_TRUE(test::spinUntil([this] { return !server.requests().empty(); }));
    clock.advance(60);
    EXPECT_EQ(updater->shownStatus().kind, Kind::checking);
    clock.advance(10);
    EXPECT_EQ(updater->shownStatus().kind, Kind::failed);
    EXPECT_EQ(log, QStringList{"обновления: проверка не отвечает дольше 60 с"});

    updater->checkNow();
    ASSERT_TRUE(test::spinUntil([this] { return windows.showing == "error"; }));
    inSession = true;
    clock.advance(1);
    EXPECT_EQ(windows.showing, "");
    inSession = false;
    clock.advance(1);
    EXPECT_TRUE(updater->canCheck());
    EXPECT_FALSE(updater->lastCheck());
}

// A release whose package cannot be fetched is not offered as one that installs itself, nor as one to install: the
// card says that the check failed, and a later check tries again.
TEST_F(Updates, AnUpdateWhosePackageCannotBeFetchedShowsAFailedCheck) {
    server.addFault({.path = "/zolvane", .response = {.status = 404, .body = "gone"}});
    launch();
    ASSERT_TRUE(pollUntil([this] { return !server.requests("/zolvane").empty() && updater->canCheck(); }));
    EXPECT_EQ(updater->shownStatus(), UpdateStatus::failed());
    EXPECT_THAT(log, Contains("обновления: HTTP 404"));

    updater->checkNow();
    ASSERT_TRUE(test::spinUntil([this] { return windows.showing == "found"; }));
    windows.reply(UpdateChoice::install);
    ASSERT_TRUE(test::spinUntil([this] { return windows.showing == "error"; }));
    windows.close();
    EXPECT_TRUE(test::spinUntil([this] { return updater->shownStatus() == UpdateStatus::failed(); }));
    EXPECT_EQ(server.requests("/zolvane").size(), 2U);

    server.clearFaults();
    updater->checkNow();
    ASSERT_TRUE(test::spinUntil([this] { return windows.showing == "found"; }));
    windows.reply(UpdateChoice::install);
    EXPECT_TRUE(test::spinUntil([this] { return updater->readyVersion() == "1.10 (10)"; }));
}

} // namespace
} // namespace zv
