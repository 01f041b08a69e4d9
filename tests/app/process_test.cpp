#include "app/process/given_secrets.h"
#include "app/process/links.h"
#include "app/process/options.h"
#include "app/process/run_modes.h"
#include "app/process/system_running_apps.h"
#include "os/file_descriptor.h"
#include "os/files.h"
#include "runtime/net/service_profile.h"
#include "runtime/resources.h"
#include "support/basics/private_home.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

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

/// A listener that another user could have left at `folder` / `name`, for a later launch to hand its links to.
os::FileDescriptor plantListener(const std::filesystem::path& folder, const std::string& name) {
    os::FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    const std::string path = folder / name;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool listening = ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(socket.get(), SOMAXCONN) == 0;
    return listening ? std::move(socket) : os::FileDescriptor();
}

TEST(SingleInstance, NeitherListensNorHandsLinksOverInAFolderThatIsNotTheUsersOwn) {
    constexpr uid_t kAnotherUser = 65534;
    const struct {
        const char* what;
        bool needsRoot; ///< to give a folder to another user
        std::function<std::filesystem::path(const std::filesystem::path& named, const std::filesystem::path& home)>
            make; ///< makes the folder at `named` and gives the one where the listener goes
    } cases[] = {
        {"another user's folder", true,
         [](const std::filesystem::path& named, const std::filesystem::path&) {
             std::filesystem::create_directory(named);
             ::chmod(named.c_str(), 0777);
             EXPECT_EQ(::chown(named.c_str(), kAnotherUser, kAnotherUser), 0);
             return named;
         }},
        {"a link to a folder", false,
         [](const std::filesystem::path& named, const std::filesystem::path& home) {
             const std::filesystem::path elsewhere = home / "elsewhere";
             std::filesystem::create_directory(elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, named);
             return elsewhere;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        const test::PrivateHome home;
        const std::filesystem::path named = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "id";
        const std::filesystem::path planted = c.make(named, home.path());
        const os::FileDescriptor listener = plantListener(planted, "1.000000");
        ASSERT_TRUE(listener);

        EXPECT_TRUE(SystemRunningApps({"zolvane://join?invite=secret"}).apps("id").empty());
        EXPECT_FALSE(os::FileDescriptor(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)));
        const InstanceSocket mine("id");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(planted), std::filesystem::directory_iterator()),
                  1);
    }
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

TEST(CommandLine, RefusesAnOptionItDoesNotKnowAndOneWithoutItsValue) {
    const std::pair<QStringList, std::optional<QString>> cases[] = {
        {{"--join", "-", "--sim-card", "--talk-gain-db", "-6", "--shots", "out", "zolvane://join", "word"}, {}},
        {{"--join"}, "--join needs a value after it"},
        {{"--join", "--demo"}, "--join needs a value after it"},
        // A shot mode without its folder is ignored, and the next mode in the order runs.
        {{"--shots"}, {}},
        {{"--r142-refs", "--shots"}, {}},
        // A mode that runs reads its own command line: the argument after its option is its value.
        {{"--shots", "--selftest", "--no-such"}, {}},
        {{"--selftest", "--no-such"}, {}},
        {{"--demo", "--sim-crad"}, "--sim-crad is no option of this program"},
        {{"-h"}, "-h is no option of this program"},
        {{"--bb-dir", "--bb-low-disk-ok"}, "--bb-dir needs a value after it"},
    };
    for (const auto& [arguments, fault] : cases)
        EXPECT_EQ(commandLineFault(QStringList{"PerformerApp"} + arguments), fault)
            << arguments.join(' ').toStdString();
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

TEST(Links, ALaterStartSaysWhatBecameOfEachLinkAndFailsUnlessTheRunningOneTookThemAll) {
    using enum LinkVerdict;
    const QString front = "ZOLVANE is already running (pid 7): brought it to front, not starting a second instance\n";
    const QString unsaid = "ZOLVANE did not say what became of the link: if nothing opened, paste it into its window\n";
    const QStringList two{"zolvane://join?invite=T&server=a.test#K", "https://b.test/x"};
    const struct {
        const char* what;
        QStringList links;
        std::optional<std::vector<LinkVerdict>> verdicts;
        QString said;
        bool allTaken;
    } cases[] = {
        {"no link", {}, std::nullopt, front, true},
        {"every link taken", two, std::vector{taken, taken}, front, true},
        {"one refused", two, std::vector{taken, foreign},
         front + "ZOLVANE refused the link to b.test: it leads to a server that is not ZOLVANE's\n", false},
        {"one offered in the bar of the session that goes on", two, std::vector{offered, taken},
         front + "ZOLVANE offered the link to a.test in its window: a session goes on there; to go to the new one "
                 "instead, press Switch in the bar\n",
         true},
        {"no answer for the links, as from one that did not answer in time", two, std::nullopt, front + unsaid, false},
        {"quitting", two, std::vector{notNow, notNow},
         "ZOLVANE is already running (pid 7): ZOLVANE is quitting and took no link: open it again once it has ended\n",
         false},
    };
    for (const auto& c : cases) {
        const HandOff report = handOff(7, c.links, c.verdicts);
        EXPECT_EQ(report.said, c.said) << c.what;
        EXPECT_EQ(report.allTaken, c.allTaken) << c.what;
    }

    // The answer comes from whatever holds the socket: only one known verdict for each link counts.
    EXPECT_EQ(readVerdicts("tkwro", 5), std::vector({taken, noKey, waiting, inRoom, offered}));
    EXPECT_EQ(readVerdicts("", 0), std::vector<LinkVerdict>{});
    EXPECT_EQ(readVerdicts("t", 2), std::nullopt) << "short";
    EXPECT_EQ(readVerdicts("ttt", 2), std::nullopt) << "long";
    EXPECT_EQ(readVerdicts(std::string_view("t\0", 2), 2), std::nullopt) << "unknown";
    EXPECT_EQ(readVerdicts("tx", 2), std::nullopt) << "unknown";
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
              "--join - reads the link from standard input, which cannot be read: Bad file descriptor");
    EXPECT_EQ(std::get<QString>(withGivenSecrets({"app", "--relay-token-file", "/nowhere"}, -1)),
              "--relay-token-file: /nowhere cannot be read: No such file or directory");
    // Standard input: an empty line, or one longer than a link, is none.
    const auto fromInput = [](const std::string& given) {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        std::thread writer([&] {
            static_cast<void>(os::writeAll(pipe[1], given));
            ::close(pipe[1]);
        });
        const auto read = withGivenSecrets({"app", "--join", "-"}, pipe[0]);
        writer.join();
        ::close(pipe[0]);
        return read;
    };
    EXPECT_EQ(std::get<QString>(fromInput(" \nzolvane://a\n")),
              "--join - reads the link from standard input, which held none");
    EXPECT_EQ(std::get<QString>(fromInput("https://" + std::string(5000, 'a'))),
              "--join - reads the link from standard input, which holds a line longer than 4096 bytes");

    // A token's file is this user's alone, and no link to one: the token is then no one else's.
    const test::PrivateHome home;
    const std::filesystem::path token = home.path() / "token";
    ASSERT_FALSE(os::writeFileAtomically(token, "s3cr3t\n", 0600));
    EXPECT_EQ(std::get<QStringList>(withGivenSecrets({"app", "--relay-token-file", fromPath(token)}, -1)),
              QStringList({"app", "--relay-token-file", fromPath(token), "--relay-token", "s3cr3t"}));
    std::filesystem::create_symlink(token, home.path() / "link");
    const auto refusal = [](const std::filesystem::path& path) {
        return std::get<QString>(withGivenSecrets({"app", "--relay-token-file", fromPath(path)}, -1));
    };
    EXPECT_EQ(refusal(home.path() / "link"), "--relay-token-file: " + fromPath(home.path() / "link") + " is a link");
    ::chmod(token.c_str(), 0640);
    EXPECT_EQ(refusal(token), "--relay-token-file: " + fromPath(token) +
                                  " may be read or changed by other users (chmod 600 makes it yours alone)");
    EXPECT_EQ(refusal(home.path()), "--relay-token-file: " + fromPath(home.path()) + " is not a file");
    // A descriptor is read as the caller opened it, a pipe among them.
    int handed[2];
    ASSERT_EQ(::pipe(handed), 0);
    ASSERT_FALSE(os::writeAll(handed[1], "p1pe\n"));
    ::close(handed[1]);
    const QString descriptor = QString("/dev/fd/%1").arg(handed[0]);
    EXPECT_EQ(std::get<QStringList>(withGivenSecrets({"app", "--relay-token-file", descriptor}, -1)).last(), "p1pe");
    ::close(handed[0]);

    const auto unchanged = withGivenSecrets({"app", "--join", "zolvane://a"}, -1);
    EXPECT_EQ(std::get<QStringList>(unchanged), QStringList({"app", "--join", "zolvane://a"}));
}

} // namespace
} // namespace zv
