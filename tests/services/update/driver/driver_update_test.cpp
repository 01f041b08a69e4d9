#include "os/files.h"
#include "runtime/net/service_profile.h"
#include "runtime/resources.h"
#include "services/update/driver/driver_notice.h"
#include "services/update/driver/driver_platform.h"
#include "services/update/driver/restart_mark.h"
#include "standins/web/web_server.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using enum DriverStage;

/// Offers the three bytes "abc".
Json feedItem(const Json& changes = Json::object()) {
    Json item = {
        {"vantrell:minDriver", "41"},
        {"vantrell:driverVersion", "2.1"},
        {"vantrell:driverURL", "https://example.test/files/Driver.pkg"},
        {"vantrell:driverSHA256", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"vantrell:driverLength", " +3\n"},
    };
    item.update(changes);
    return item;
}

std::string propertyList(const std::string& entries) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

TEST(DriverOffer, NeedsEveryEntryAndAPlainFileName) {
    EXPECT_EQ(DriverOffer::from(feedItem())->fileName(), "Driver.pkg");
    EXPECT_EQ(DriverOffer::from(feedItem({{"vantrell:driverURL", "https://example.test"}}))->fileName(),
              "Vantrell-Driver-2.1-41.pkg");
    const Json spoiled[] = {
        {{"vantrell:minDriver", "0"}},
        {{"vantrell:driverLength", 3}},
        {{"vantrell:driverSHA256", std::string(63, 'a')}},
        {{"vantrell:driverURL", "ftp://example.test/Driver.pkg"}},
        {{"vantrell:driverURL", "https://example.test/a/.."}},
        {{"vantrell:driverURL", "https://example.test/..%2Fsecret"}},
        {{"vantrell:driverURL", "https://example.test"}, {"vantrell:driverVersion", "/../x"}},
    };
    for (const Json& changes : spoiled) EXPECT_FALSE(DriverOffer::from(feedItem(changes))) << changes;
}

TEST(DriverVersions, AreReadFromTheBundleAndFromTheReceiptTool) {
    const test::TempFolder work;
    ASSERT_FALSE(os::writeFileAtomically(
        work / "Contents/Info.plist",
        propertyList("<key>CFBundleIdentifier</key><string>com.tarnquill.zolvane.driver</string>"
                     "<key>CFBundleVersion</key><string>40</string>")));
    EXPECT_EQ(DriverInstalled::read(work.path()), (DriverInstalled{40, "?"}));

    const std::string entries =
        "<key>pkg-version</key><string>41</string><key>install-time</key><integer>996</integer>";
    ASSERT_FALSE(os::writeFileAtomically(work / "tool", "#!/bin/sh\necho '" + propertyList(entries) + "'", 0700));
    const auto receipt = DriverReceipt::read(fromPath(work / "tool"));
    EXPECT_EQ(receipt, (DriverReceipt{41, 996}));
    EXPECT_FALSE(DriverReceipt::read(fromPath(work / "absent")));
    EXPECT_FALSE(DriverReceipt::parse(
        QByteArray::fromStdString(propertyList(entries + "<key>pkgid</key><string>other</string>"))));

    const DriverOffer offer = *DriverOffer::from(feedItem());
    EXPECT_TRUE(DriverRules::installed(offer, receipt, std::nullopt, 1000));
    EXPECT_FALSE(DriverRules::installed(offer, receipt, DriverInstalled{40}, 1002));
}

// The installer package writes the answer. A pipe in its place held the watch of the install up for good, and a huge
// file was read whole; neither is an answer, and both stay where they are.
TEST(RestartMark, ReadsAnAnswerOnlyFromAPlainFileOfUTF8WithinItsBound) {
    using test::DamagedFile;
    const struct {
        DamagedFile kind;
        std::optional<QString> answer;
    } cases[] = {
        {DamagedFile::garbage, std::nullopt}, {DamagedFile::empty, QString()},     {DamagedFile::huge, std::nullopt},
        {DamagedFile::link, std::nullopt},    {DamagedFile::folder, std::nullopt}, {DamagedFile::pipe, std::nullopt},
    };
    const test::TempFolder folder;
    const std::filesystem::path answer = folder / "restart-audio.result";
    for (const auto& c : cases) {
        test::plantDamagedFile(answer, c.kind);
        std::optional<QString> read = QString("unread");
        EXPECT_TRUE(test::returnsWithoutWaiting(answer, [&] { read = RestartMark::result(folder.path()); }))
            << test::nameOf(c.kind);
        EXPECT_EQ(read, c.answer) << test::nameOf(c.kind);
        EXPECT_TRUE(test::holdsDamagedFile(answer, c.kind)) << test::nameOf(c.kind);
    }
    std::filesystem::remove_all(answer);
    ASSERT_FALSE(os::writeFileAtomically(answer, std::string(4086, ' ') + "restarted\n"));
    EXPECT_EQ(RestartMark::result(folder.path()), "restarted") << "at the bound";
    ASSERT_FALSE(os::writeFileAtomically(answer, std::string(4087, ' ') + "restarted\n"));
    EXPECT_EQ(RestartMark::result(folder.path()), std::nullopt);
}

TEST(DriverNotice, AnnouncesOnlyRealChanges) {
    UserDefaults defaults;
    int announcements = 0;
    const Subscription subscription = DriverNotice::observe(defaults, [&](const char*) { ++announcements; });
    for (const std::optional<std::int64_t> build : {std::optional<std::int64_t>(), {41}, {41}, {}})
        DriverNotice::store(build, defaults);
    EXPECT_EQ(announcements, 2);
}

/// The flow over a real download, real marks and an installer that is a script.
struct DriverFlow : testing::Test {
    DriverFlow() {
        ServiceProfile::install({.caPem = QByteArray::fromStdString(test::TestCa::shared().pem())});
        site = "https://127.0.0.1:" + QString::number(server.listen("127.0.0.1"));
        server.route("GET", "/good.pkg", [](const auto&) { return standin::Response{200, "abc"}; });
        server.route("GET", "/bad.pkg", [](const auto&) { return standin::Response{200, "abd"}; });
        server.route("GET", "/long.pkg", [](const auto&) { return standin::Response{200, "abcd"}; });
    }

    void offer(const QString& name, const char* build = "41") {
        flow.offered(DriverOffer::from(feedItem({{"vantrell:driverURL", site + name}, {"vantrell:minDriver", build}})));
    }
    [[nodiscard]] bool downloadEnds() {
        return test::spinUntil([this] { return flow.stage() != downloading; });
    }
    void install(const std::string& installerScript) {
        ASSERT_FALSE(os::writeFileAtomically(work / "installer",
                                             "#!/bin/sh\ncd " + work.path().string() + "\n" + installerScript, 0700));
        offer("/good.pkg");
        ASSERT_TRUE(downloadEnds());
        answer(true);
        ASSERT_EQ(flow.stage(), opened);
        ASSERT_TRUE(test::spinUntil([this] { return !platform.isInstallerRunning(); }));
    }
    DriverStage stageAt(double seconds) {
        now = seconds;
        flow.tick();
        return flow.stage();
    }

    const test::TempFolder work;
    standin::WebServer server{test::TestCa::shared().issue({"127.0.0.1"})};
    QString site;
    bool busy = false;
    bool deviceLoaded = false;
    bool pending = false;
    double now = 0;
    std::function<void(bool)> answer;
    QStringList log;
    DriverPlatform platform{fromPath(work / "installer")};
    DriverUpdate flow{{
        .busy = [this] { return busy; },
        .transportRunning = [] { return false; },
        .installed =
            [this] { return std::optional(DriverInstalled{os::readFile(work / "installed") == "abc" ? 41 : 40}); },
        .folder = work / "packages",
        .fetch = std::bind_front(&DriverPlatform::urlSessionFetch, &platform),
        .ask = [this](const auto&, const auto&, auto given) { answer = given; },
        .open = std::bind_front(&DriverPlatform::openInInstaller, &platform),
        .log = [this](const QString& line) { log << line; },
        .markRestart = [this] { return RestartMark::write(work.path()); },
        .restartResult = [this] { return RestartMark::result(work.path()); },
        .clearMark = [this] { RestartMark::clear(work.path()); },
        .installerRunning = [this] { return platform.isInstallerRunning(); },
        .now = [this] { return now; },
        .receipt = [] { return std::nullopt; },
        .deviceLoaded = [this] { return deviceLoaded; },
        .markPending = [this] { pending = true; },
        .clearPending = [this] { pending = false; },
    }};
};

TEST_F(DriverFlow, EndsRunningWhenTheDeviceReturnsAfterTheRestart) {
    install("cp \"$1\" installed; test -f restart-audio && echo restarted > restart-audio.result");
    EXPECT_EQ(stageAt(1), verifying);
    EXPECT_EQ(stageAt(15), verifying);
    deviceLoaded = true;
    EXPECT_EQ(stageAt(15.5), finished);
    EXPECT_EQ(flow.outcome(), DriverOutcome::running);
}

TEST_F(DriverFlow, AnAnswerLeftByAnEarlierInstallDoesNotCount) {
    ASSERT_FALSE(os::writeFileAtomically(work / "restart-audio.result", "restarted"));
    install("cp \"$1\" installed");
    EXPECT_EQ(stageAt(1), finished);
    EXPECT_EQ(flow.outcome(), DriverOutcome::needsMacRestart);
    EXPECT_TRUE(pending);
}

TEST_F(DriverFlow, AnInstallerThatQuitsEmptyHandedIsDeclinedAfterTwentySeconds) {
    install("");
    EXPECT_EQ(stageAt(19), opened);
    EXPECT_EQ(stageAt(20), declined);
    EXPECT_FALSE(std::filesystem::exists(work / "restart-audio"));
}

TEST_F(DriverFlow, ASessionPostponesAndAFailedDownloadSettlesItsBuild) {
    offer("/absent.pkg", "41");
    ASSERT_TRUE(downloadEnds());
    EXPECT_EQ(stageAt(1), idle);
    EXPECT_EQ(log.last(), "драйвер: не скачался — HTTP 404");
    offer("/long.pkg", "42");
    ASSERT_TRUE(downloadEnds());
    EXPECT_EQ(log.last(), "драйвер: не скачался — The server's answer is too large");
    offer("/bad.pkg", "43");
    ASSERT_TRUE(downloadEnds());
    EXPECT_EQ(stageAt(2), idle);
    EXPECT_FALSE(std::filesystem::exists(work / "packages"));

    offer("/good.pkg", "44");
    busy = true;
    EXPECT_EQ(stageAt(3), idle);
    busy = false;
    EXPECT_EQ(stageAt(4), downloading);
    ASSERT_TRUE(downloadEnds());
    busy = true;
    answer(false);
    EXPECT_EQ(stageAt(5), ready);
    busy = false;
    EXPECT_EQ(stageAt(6), asking);
    answer(false);
    EXPECT_EQ(stageAt(7), declined);
}

} // namespace
} // namespace zv
