#include "app/process/given_secrets.h"
#include "app/process/links.h"
#include "app/process/run_modes.h"
#include "app/process/system_running_apps.h"
#include "runtime/net/service_profile.h"
#include "support/basics/private_home.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct ListedApp : RunningApp {
    ListedApp(pid_t process, std::optional<double> launched) : id(process), date(launched) {}
    pid_t pid() const override { return id; }
    std::optional<double> launchDate() const override { return date; }
    bool activate() override { return false; }

    pid_t id;
    std::optional<double> date;
};

struct ListedApps : RunningApps {
    explicit ListedApps(std::vector<ListedApp> all) : listed(std::move(all)) {}

    std::vector<std::shared_ptr<RunningApp>> apps(const QString&) const override {
        std::vector<std::shared_ptr<RunningApp>> found;
        found.reserve(listed.size());
        for (const ListedApp& app : listed) found.push_back(std::make_shared<ListedApp>(app));
        return found;
    }

    std::vector<ListedApp> listed;
};

TEST(SingleInstance, DefersToTheEldestEvenWhenItDoesNotReact) {
    const struct {
        const char* what;
        const char* bundleID;
        std::vector<ListedApp> others;
        std::optional<pid_t> elder;
    } cases[] = {
        {"dates come before numbers", "id", {{20, 9}, {90, 5}, {10, 11}}, 90},
        {"no date, lower number", "id", {{40, {}}}, 40},
        {"no date, higher number", "id", {{60, {}}}, {}},
        {"the same date", "id", {{60, 10}, {40, 10}}, 40},
        {"itself and no process", "id", {{50, 1}, {0, 1}, {-1, 1}}, {}},
        {"no identifier", "", {{20, 1}}, {}},
    };
    for (const auto& c : cases) {
        bool ran = false;
        EXPECT_EQ(Launch::start({c.bundleID, 50, 10}, ListedApps(c.others), [&] { ran = true; }).handedOff, c.elder)
            << c.what;
        EXPECT_EQ(ran, !c.elder) << c.what;
    }
}

TEST(SingleInstance, GivesUpWaitingForAnInstanceThatDoesNotAnswer) {
    const test::PrivateHome home;
    const InstanceSocket frozen("id");
    const auto found = SystemRunningApps().apps("id");
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0]->pid(), getpid());
    EXPECT_EQ(found[0]->launchDate(), frozen.identity().launchDate);
    EXPECT_FALSE(found[0]->activate());
}

TEST(RunModes, TheFirstInTheirOwnOrderRunsWithTheValueAfterItsFirstMention) {
    QString ran;
    const auto noting = [&ran](const QString& name) {
        return [&ran, name](const QString& value) { return !(ran = name + value).isEmpty(); };
    };
    const std::vector<RunMode> modes{{"--a", RunMode::Takes::value, noting("a:")},
                                     {"--b", RunMode::Takes::nothing, [&](const QString&) { return noting("b")(""); }}};
    const std::pair<QStringList, QString> cases[] = {
        {{"--b", "--a", "x", "--a", "y"}, "a:x"}, {{"--b", "--a"}, "b"}, {{"--a"}, ""}, {{"--B"}, ""}};
    for (const auto& [arguments, expected] : cases) {
        ran.clear();
        if (const auto mode = chooseRunMode(modes, arguments)) (*mode)();
        EXPECT_EQ(ran, expected);
    }
}

TEST(Links, EveryArgumentThatIsALinkCountsAndAJoinValueIsOpenedOnce) {
    const QStringList arguments{"app",  "zolvane://a#1", "ZOLVANE://b", "https://c", "--bb-dir",
                                "/x#y", "--join",        "Zolvane://d", "HTTP://e",  "plain"};
    EXPECT_EQ(launchLinks(arguments), QStringList({"zolvane://a#1", "ZOLVANE://b", "https://c", "HTTP://e"}));
    EXPECT_EQ(handedLinks(arguments),
              QStringList({"Zolvane://d", "zolvane://a#1", "ZOLVANE://b", "https://c", "HTTP://e"}));

    // With a Google client, the browser's return from its sign-in is ours too, and goes to the first instance.
    ServiceProfile profile;
    profile.googleClientId = "12-ab.apps.googleusercontent.com";
    ServiceProfile::install(profile);
    const QString callback = "com.googleusercontent.apps.12-ab:/oauth2redirect?code=c&state=s";
    EXPECT_EQ(launchLinks({"app", callback, "com.other:/oauth2redirect"}), QStringList{callback});
    ServiceProfile::install({});
}

TEST(Links, ASecretComesByStandardInputOrAFileAndNeverByTheCommandLine) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const std::string given = "  https://room.zolvane.test/j/Zq7tK2mVx9PbR4nL#00ff\nmore\n";
    ASSERT_EQ(::write(pipe[1], given.data(), given.size()), static_cast<ssize_t>(given.size()));
    ::close(pipe[1]);
    const auto read = withGivenSecrets({"app", "--join", "-"}, pipe[0]);
    ::close(pipe[0]);
    EXPECT_EQ(std::get<QStringList>(read),
              QStringList({"app", "--join", "https://room.zolvane.test/j/Zq7tK2mVx9PbR4nL#00ff"}));

    EXPECT_EQ(std::get<QString>(withGivenSecrets({"app", "--join", "-"}, -1)),
              "--join - reads the link from standard input, which held none");
    EXPECT_EQ(std::get<QString>(withGivenSecrets({"app", "--relay-token-file", "/nowhere"}, -1)),
              "--relay-token-file: /nowhere cannot be read");
    const auto unchanged = withGivenSecrets({"app", "--join", "zolvane://a"}, -1);
    EXPECT_EQ(std::get<QStringList>(unchanged), QStringList({"app", "--join", "zolvane://a"}));
}

} // namespace
} // namespace zv
