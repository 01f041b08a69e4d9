// The real airhushd, the real client and a real interface, in namespaces of the test's own.

#include "airhushd/protocol.h"
#include "airhushd/service.h"
#include "os/clock.h"
#include "os/folders.h"
#include "os/network.h"
#include "services/awdl/awdl_guard.h"
#include "services/awdl/awdl_system_helper.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/process_usage.h"

#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>

namespace zv {
namespace {

using test::ChildProcess;
using testing::HasSubstr;

constexpr const char* kArtist = "com.vantrell.artist.airhushd";
constexpr const char* kStudio = "com.vantrell.studio.airhushd";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kSocket = "/run/vantrell/com.vantrell.artist.airhushd";

/// The users that the tests with users play: one who may not hold, and a member of the group that may.
constexpr uid_t kStranger = test::kFirstOtherUser;
constexpr uid_t kMember = test::kFirstOtherUser + 1;
constexpr gid_t kNetdev = test::kFirstOtherUser + 9;

bool interfaceIsUp() {
    return std::ranges::any_of(os::networkInterfaces(),
                               [](const auto& found) { return found.name == "awdl0" && found.up; });
}

class RealDaemon : public testing::Test {
protected:
    /// Without the group, root alone may hold.
    static bool onMachineWithAwdl() {
        if (!test::inOwnNamespaces()) return false;
        test::setNamedGroups({});
        addInterface();
        return true;
    }

    static void addInterface() {
        test::mustRun({"ip", "link", "add", "awdl0", "type", "veth"});
        test::mustRun({"ip", "link", "set", "awdl0", "up"});
    }

    /// `wrapper` goes in front of the daemon's command line.
    std::unique_ptr<ChildProcess> startDaemon(const std::string& service, test::Command wrapper = {}) {
        wrapper.insert(wrapper.end(), {test::programPath("airhushd"), service});
        auto daemon =
            std::make_unique<ChildProcess>(wrapper, test::EnvironmentChanges{{"STATE_DIRECTORY", state.path()}});
        EXPECT_TRUE(daemon->waitForOutput("помощник AWDL запущен")) << daemon->errors();
        return daemon;
    }

    static std::unique_ptr<ChildProcess> startHolder(const std::string& service, const char* firstOperation = "hold") {
        auto holder = std::make_unique<ChildProcess>(test::Command{
            kPython, test::sourcePath("tests/services/awdl/holder.py"), "/run/vantrell/" + service, firstOperation});
        EXPECT_TRUE(holder->waitForOutput("ok=1 up=0")) << holder->errors();
        return holder;
    }

    Promise<ZVAwdlReply> send(const QString& op) {
        const Promise<ZVAwdlReply> reply;
        helper->send(op, [reply](const ZVAwdlReply& answer) { reply.resolve(answer); });
        return reply;
    }

    test::TempFolder state;
    test::ManualClock clock;
    std::shared_ptr<ZVAwdlSystemHelper> helper =
        std::make_shared<ZVAwdlSystemHelper>(ZVAwdlSystemHelper::App::artist, clock);
};

TEST_F(RealDaemon, TheInterfaceStaysDownUntilTheHoldersOfBothCopiesHaveLeft) {
    if (!onMachineWithAwdl()) return;
    const auto artistDaemon = startDaemon(kArtist);
    const auto studioDaemon = startDaemon(kStudio);
    std::filesystem::create_directories("/run/systemd/system");
    std::ofstream(std::string("/run/systemd/system/") + kArtist + ".socket").flush();

    ZVAwdlGuard guard(helper, nullptr, [] { return true; }, clock);
    QString lastLine;
    guard.journal = [&](const QString& line) { lastLine = line; };
    guard.setChoice(ZVAwdlChoice::always);
    guard.setSession(true);
    ASSERT_TRUE(test::spinUntil([&] { return guard.showMark(); }));
    EXPECT_FALSE(interfaceIsUp());

    const auto producer = startHolder(kStudio);
    guard.setSession(false);
    ASSERT_TRUE(test::spinUntil([&] { return lastLine.endsWith("release — ок"); }));
    EXPECT_FALSE(interfaceIsUp());

    producer->kill();
    EXPECT_TRUE(test::waitUntil(interfaceIsUp));
    EXPECT_THAT(studioDaemon->errors(), testing::Not(HasSubstr("нет пульса")));
}

TEST_F(RealDaemon, DropsAStoppedHolderAfterTenSecondsAndRestoresOnSigterm) {
    if (!onMachineWithAwdl()) return;
    const auto daemon = startDaemon(kArtist);
    const double beforeLastBeat = os::unixSeconds();
    const auto holder = startHolder(kArtist, "HOLD");
    EXPECT_THAT(holder->output(), testing::StartsWith("ok=0 up=-1 snap=-1 holders=0 err=неизвестное действие"));

    holder->signal(SIGSTOP);
    ASSERT_TRUE(test::waitUntil(interfaceIsUp));
    EXPECT_GT(os::unixSeconds() - beforeLastBeat, 10);
    EXPECT_THAT(daemon->errors(), HasSubstr("снят: нет пульса"));

    holder->signal(SIGCONT);
    ASSERT_TRUE(test::waitUntil([] { return !interfaceIsUp(); }));
    EXPECT_EQ(daemon->terminate(), 0);
    EXPECT_TRUE(interfaceIsUp());
}

TEST_F(RealDaemon, StartsAndServesOverAStateFileCutShortOrGarbled) {
    if (!onMachineWithAwdl()) return;
    const std::string saved = "snap 1\nh 4242 1798480729.500\nh 4343 1798480730.250\n";
    std::string garbled(saved.size(), '\0');
    std::ranges::generate(garbled, [random = std::minstd_rand(20)]() mutable { return static_cast<char>(random()); });
    for (const std::string& content : {saved.substr(0, saved.size() / 2), garbled}) {
        std::ofstream(state / "airhushd.state", std::ios::binary | std::ios::trunc) << content;
        const auto daemon = startDaemon(kArtist);
        const auto holder = startHolder(kArtist);
        EXPECT_FALSE(interfaceIsUp());
        holder->kill();
        EXPECT_EQ(daemon->terminate(), 0);
        EXPECT_TRUE(interfaceIsUp());
    }
}

TEST_F(RealDaemon, TheClientOutlivesAMissingFrozenOrCrashedDaemon) {
    if (!onMachineWithAwdl()) return;
    EXPECT_EQ(test::await(send("hold")).err, "помощник недоступен");

    auto daemon = startDaemon(kArtist);
    daemon->signal(SIGSTOP);
    const auto late = send("status");
    clock.advance(3);
    EXPECT_EQ(test::await(late).err, "таймаут 3 с");
    daemon->signal(SIGCONT);
    EXPECT_EQ(test::await(send("hold")), (ZVAwdlReply{true, 0, 1}));

    daemon->kill();
    EXPECT_EQ(test::await(send("beat")).err, "помощник недоступен");
    daemon = startDaemon(kArtist);
    EXPECT_EQ(test::await(send("release")), (ZVAwdlReply{true, 1, 0}));
}

/// One request and its reply over a socket of the test's own, as fast as the daemon answers.
class RawClient {
public:
    RawClient() {
        const auto address = zv_awh_socket_address(kSocket);
        EXPECT_EQ(::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    }

    zv_awh_reply ask(std::string_view op) {
        const std::string request = zv_awh_encode_request(op);
        std::array<char, kAwhMaxPacketBytes> reply{};
        if (::send(socket_.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return {.err = "not sent"};
        const ssize_t size = ::recv(socket_.get(), reply.data(), reply.size(), 0);
        return size > 0 ? zv_awh_decode_reply({reply.data(), static_cast<std::size_t>(size)}) : zv_awh_reply{};
    }

private:
    os::FileDescriptor socket_{::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)};
};

TEST_F(RealDaemon, AHolderBeatingFlatOutHasTheStateFileWrittenAboutOnceASecond) {
    if (!onMachineWithAwdl()) return;
    const auto daemon = startDaemon(kArtist);
    const os::FileDescriptor changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The creation of each temporary file comes between two renames, which the kernel would otherwise count as one.
    ASSERT_GE(::inotify_add_watch(changes.get(), state.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);

    RawClient client;
    ASSERT_TRUE(client.ask("hold").ok);
    const auto start = std::chrono::steady_clock::now();
    for (int beat = 0; beat < 3000; ++beat) ASSERT_TRUE(client.ask("beat").ok) << beat;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    int writes = 0;
    std::array<char, 64 * 1024> events{};
    for (ssize_t size = 0; (size = ::read(changes.get(), events.data(), events.size())) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            writes += (event->mask & IN_MOVED_TO) != 0 && std::string_view(event->name) == "airhushd.state";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // The hold's own write, then one a second at most.
    EXPECT_LE(writes, 2 + static_cast<int>(took.count())) << "3000 beats in " << took.count() << " s";
}

TEST_F(RealDaemon, CountsTheRefusalsHeldBackFromTheLogEvenWhenNoneFollow) {
    if (!onMachineWithAwdl()) return;
    const auto daemon = startDaemon(kArtist);
    RawClient client;
    for (int refusal = 0; refusal < 5; ++refusal) ASSERT_EQ(client.ask("stop").err, "неизвестное действие");
    EXPECT_TRUE(daemon->waitForOutput("отказов без отдельной строки: 4")) << daemon->errors();
}

/// Where every user may connect, as an administrator may have set it, so that what refuses is the daemon.
class RealDaemonWithUsers : public RealDaemon {
protected:
    static bool onMachineWithAwdlAndUsers() {
        if (!test::inOwnNamespacesWithUsers()) return false;
        test::setNamedGroups({{"netdev", kNetdev}});
        addInterface();
        return true;
    }

    static void openSocketToEverybody() { ASSERT_EQ(::chmod(kSocket, 0666), 0); }

    static test::Command python(const std::string& script, const std::string& argument) {
        return {kPython, test::sourcePath("tests/services/awdl/" + script), kSocket, argument};
    }

    /// Runs a Python script as `user` in a mount namespace of the user's own, where Python stands at the path of
    /// the performer's application: /proc/PID/exe then names the application.
    static test::Command disguised(uid_t user, const std::vector<gid_t>& groups, const test::Command& script) {
        const std::string application = test::programPath("PerformerApp");
        test::Command command{"unshare",
                              "--user",
                              "--map-root-user",
                              "--mount",
                              "sh",
                              "-c",
                              R"(mount --bind "$0" "$1" && shift && exec "$@")",
                              kPython,
                              application,
                              application};
        command.insert(command.end(), script.begin() + 1, script.end());
        return test::asUser(user, groups, command);
    }

    static test::Command preloadedIntoTheApplication(uid_t user) {
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        return test::asUser(user, {},
                            {"env", std::string("AWDL_HOLD_SOCKET=") + kSocket,
                             "LD_PRELOAD=" + (os::executablePath().parent_path() / "awdl_hold_preload.so").string(),
                             // Ours comes before the sanitizer's library; it ends the program before anything runs.
                             "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0",
                             test::programPath("PerformerApp")});
    }
};

TEST_F(RealDaemonWithUsers, HoldsForAnyProgramOfAMemberOfTheGroupAndForNoProgramOfAnotherUser) {
    if (!onMachineWithAwdlAndUsers()) return;
    const auto daemon = startDaemon(kArtist);
    struct stat socket{};
    ASSERT_EQ(::stat(kSocket, &socket), 0);
    EXPECT_EQ(socket.st_mode & 0777, 0660);
    EXPECT_EQ(socket.st_gid, kNetdev);
    ChildProcess shut(test::asUser(kStranger, {}, python("holder.py", "hold")));
    EXPECT_TRUE(shut.waitForOutput("PermissionError")) << shut.output();

    openSocketToEverybody();
    for (const test::Command& attempt :
         {test::asUser(kStranger, {}, python("holder.py", "hold")), preloadedIntoTheApplication(kStranger),
          disguised(kStranger, {}, python("holder.py", "hold"))}) {
        ChildProcess stranger(attempt);
        EXPECT_TRUE(stranger.waitForOutput("closed")) << stranger.output() << stranger.errors();
        EXPECT_THAT(stranger.output(), testing::Not(HasSubstr("ok=1")));
        EXPECT_TRUE(interfaceIsUp());
    }
    EXPECT_THAT(daemon->errors(),
                HasSubstr("отказ: пользователь " + std::to_string(kStranger) + " не в группе netdev"));

    std::vector<std::unique_ptr<ChildProcess>> holders;
    for (int holder = 0; holder < 5; ++holder) {
        holders.push_back(
            std::make_unique<ChildProcess>(test::asUser(kMember, {kNetdev}, python("holder.py", "hold"))));
        ASSERT_TRUE(holders.back()->waitForOutput(holder < 4 ? "ok=1 up=0" : "ok=0")) << holders.back()->output();
        EXPECT_FALSE(interfaceIsUp());
    }
    EXPECT_THAT(holders.back()->output(), HasSubstr("holders=4 err=у пользователя уже 4 держателя"));
    EXPECT_THAT(daemon->errors(), HasSubstr("держатель " + std::to_string(holders[0]->pid()) + ": pid " +
                                            std::to_string(holders[0]->pid()) + ", uid " + std::to_string(kMember)));
    holders.clear();
    EXPECT_TRUE(test::waitUntil(interfaceIsUp));
}

// The log names a client's program by its path, which its user chose: a line end there starts no line of its own.
TEST_F(RealDaemonWithUsers, AProgramWhosePathHoldsALineEndForgesNoLineOfTheLog) {
    if (!onMachineWithAwdlAndUsers()) return;
    const auto daemon = startDaemon(kArtist);
    const std::string forged = "FORGED: держатель 1 пришёл (всего 1)";
    const test::TempFolder place;
    const std::filesystem::path folder = place / ("x\n" + forged + "\x1b[2J");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kPython, folder / "python3");
    for (const auto& path : {place.path(), folder}) std::filesystem::permissions(path, std::filesystem::perms(0755));

    ChildProcess holder(test::asUser(
        kMember, {kNetdev},
        {(folder / "python3").string(), test::sourcePath("tests/services/awdl/holder.py"), kSocket, "hold"}));
    ASSERT_TRUE(holder.waitForOutput("ok=1 up=0")) << holder.output() << holder.errors();
    EXPECT_TRUE(daemon->waitForOutput("x\\n" + forged + "\\x1b[2J/python3")) << daemon->errors();
    EXPECT_THAT(daemon->errors(), testing::Not(HasSubstr("\n" + forged)));
    EXPECT_THAT(daemon->errors(), testing::Not(HasSubstr("\x1b")));
}

TEST_F(RealDaemonWithUsers, AMemberWithSubordinateUidsCountsAsOneUserAndLeavesRootItsShare) {
    if (!onMachineWithAwdlAndUsers()) return;
    constexpr uid_t kOtherMember = test::kFirstOtherUser + 2;
    constexpr int kSubordinates = 7;
    test::setSubordinateIds({{kMember, test::kFirstOtherUser + 10, kSubordinates}});
    const auto daemon = startDaemon(kArtist);
    openSocketToEverybody();

    // Eight processes for each of its uids, as many as the daemon once let each uid hold or connect.
    ChildProcess member(test::asUser(kMember, {kNetdev},
                                     {"unshare", "--user", "--map-auto", "--setuid", "0", kPython,
                                      test::sourcePath("tests/services/awdl/subordinates.py"), kSocket,
                                      std::to_string(kSubordinates), "8"}));
    ASSERT_TRUE(member.waitForOutput("done")) << member.output() << member.errors();
    const std::string replies = member.output();
    std::ptrdiff_t holding = 0;
    for (auto at = replies.find("ok=1"); at != std::string::npos; at = replies.find("ok=1", at + 1)) ++holding;
    EXPECT_EQ(holding, static_cast<std::ptrdiff_t>(kAwhMaxHoldersPerUser)) << replies;

    RawClient rootClient;
    const zv_awh_reply root = rootClient.ask("hold");
    EXPECT_EQ(std::tuple(root.ok, root.holders, root.err), std::tuple(true, 5, std::string()));
    ChildProcess other(test::asUser(kOtherMember, {kNetdev}, python("holder.py", "hold")));
    EXPECT_TRUE(other.waitForOutput("ok=1 up=0 snap=1 holders=6")) << other.output();
}

TEST_F(RealDaemonWithUsers, AHolderThatComesBackAfterItWasDroppedFindsRootsShareKept) {
    if (!onMachineWithAwdlAndUsers()) return;
    const auto daemon = startDaemon(kArtist);
    const auto holdersOf = [&](uid_t user) {
        std::vector<std::unique_ptr<ChildProcess>> holders;
        for (std::size_t count = 0; count < kAwhMaxHoldersPerUser; ++count) {
            holders.push_back(
                std::make_unique<ChildProcess>(test::asUser(user, {kNetdev}, python("holder.py", "hold"))));
            EXPECT_TRUE(holders.back()->waitForOutput("ok=1")) << holders.back()->output();
        }
        return holders;
    };
    const auto tableHolds = [&](int count) {
        return test::waitUntil([&] { return RawClient().ask("status").holders == count; });
    };
    // Three members fill what root leaves to the others; then the first of them falls silent and is dropped.
    const auto first = holdersOf(kMember);
    const auto second = holdersOf(test::kFirstOtherUser + 2);
    const auto third = holdersOf(test::kFirstOtherUser + 3);
    ASSERT_TRUE(tableHolds(12));
    for (const auto& holder : first) holder->signal(SIGSTOP);
    ASSERT_TRUE(tableHolds(8));
    const auto fourth = holdersOf(test::kFirstOtherUser + 4);
    ASSERT_TRUE(tableHolds(12));

    for (const auto& holder : first) holder->signal(SIGCONT);
    for (const auto& holder : first) EXPECT_TRUE(holder->waitForOutput("остальные — для root")) << holder->output();
    const zv_awh_reply root = RawClient().ask("hold");
    EXPECT_EQ(std::tuple(root.ok, root.holders, root.err), std::tuple(true, 13, std::string()));
}

TEST_F(RealDaemonWithUsers, AMemberReconnectingFlatOutIsServedOnlyAtItsPace) {
    if (!onMachineWithAwdlAndUsers()) return;
    const auto daemon = startDaemon(kArtist);
    const double cpuBefore = test::statCpuSecondsOf(daemon->pid());
    ChildProcess member(test::asUser(kMember, {kNetdev}, python("reconnect.py", "600")));
    ASSERT_EQ(member.wait(std::chrono::seconds(120)), 0) << member.errors();
    std::smatch counts;
    const std::string summary = member.output();
    ASSERT_TRUE(std::regex_search(summary, counts, std::regex(R"(served (\d+) refused (\d+) seconds ([0-9.]+))")))
        << summary;
    const double seconds = std::stod(counts[3]);
    EXPECT_LE(std::stoi(counts[1]), kAwhConnectionBurstPerUser + kAwhConnectionsPerUserPerSecond * (seconds + 1))
        << summary;
    std::cout << summary << "the daemon used " << 100 * (test::statCpuSecondsOf(daemon->pid()) - cpuBefore) / seconds
              << " % of a core\n";
    EXPECT_EQ(test::await(send("hold")), (ZVAwdlReply{true, 0, 1}));
}

TEST_F(RealDaemonWithUsers, AClientGetsItsTurnWhileAMemberKeepsTheQueueOfConnectionsFull) {
    if (!onMachineWithAwdlAndUsers()) return;
    const auto daemon = startDaemon(kArtist);
    ChildProcess storm(test::asUser(kMember, {kNetdev}, python("storm.py", "2")));
    ASSERT_TRUE(storm.waitForOutput("full")) << storm.errors();
    // Root's share is only worth something if root's client reaches the daemon at all.
    EXPECT_EQ(test::await(send("hold")), (ZVAwdlReply{true, 0, 1}));
}

/// The descriptors that the unit gives the daemon.
std::string unitDescriptorLimit() {
    std::ifstream unit(test::sourcePath("packaging/systemd/com.vantrell.artist.airhushd.service.in"));
    const std::string text{std::istreambuf_iterator<char>(unit), {}};
    std::smatch limit;
    EXPECT_TRUE(std::regex_search(text, limit, std::regex("LimitNOFILE=(\\d+)")));
    return limit[1];
}

TEST_F(RealDaemonWithUsers, AnswersARealClientThroughAFloodOfConnections) {
    if (!onMachineWithAwdlAndUsers()) return;
    const auto daemon = startDaemon(kArtist, {"prlimit", "--nofile=" + unitDescriptorLimit()});
    openSocketToEverybody();
    const int idle = test::descriptorCountOf(daemon->pid());
    // In the application's guise, which the daemon once took for the application.
    ChildProcess stranger(disguised(kStranger, {}, python("flood.py", "1000")));
    ChildProcess member(disguised(kMember, {kNetdev}, python("flood.py", "1000")));
    ASSERT_TRUE(stranger.waitForOutput("connected 1000")) << stranger.errors();
    ASSERT_TRUE(member.waitForOutput("connected 1000")) << member.errors();

    EXPECT_EQ(test::await(send("hold")), (ZVAwdlReply{true, 0, 1}));
    EXPECT_LT(test::descriptorCountOf(daemon->pid()), 2 * static_cast<int>(kAwhMaxPeersPerUser) + 10);
    // The member's few that were kept are closed once silent for the time-out; the client's hold stays.
    EXPECT_TRUE(test::waitUntil([&] { return test::descriptorCountOf(daemon->pid()) == idle + 2; }));
    EXPECT_EQ(test::await(send("beat")), (ZVAwdlReply{true, 0, 1}));
}

TEST_F(RealDaemonWithUsers, TheClientTakesAnswersOnlyFromADaemonRunAsRoot) {
    if (!onMachineWithAwdlAndUsers()) return;
    std::filesystem::create_directories(std::filesystem::path(kSocket).parent_path());
    std::filesystem::permissions(std::filesystem::path(kSocket).parent_path(), std::filesystem::perms::all);
    // Another user at the daemon's address, agreeing to everything.
    ChildProcess impostor(test::asUser(kStranger, {},
                                       {kPython, "-c", R"(
import socket, sys
listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
listener.bind(sys.argv[1])
listener.listen()
print("listening", flush=True)
while True:
    client, _ = listener.accept()
    while client.recv(512):
        client.send(b"ok=1\nup=0\nsnap=0\nholders=1\n")
)",
                                        kSocket}));
    ASSERT_TRUE(impostor.waitForOutput("listening")) << impostor.errors();
    EXPECT_EQ(test::await(send("hold")).err, "помощник недоступен");
}

TEST(RealDaemonUsage, WantsExactlyOneServiceName) {
    const std::string program = test::programPath("airhushd");
    for (const test::Command& command : {test::Command{program}, {program, "org.other"}, {program, kArtist, kStudio}}) {
        EXPECT_EQ(test::runCommand(command).status, 64);
    }
}

TEST(RealDaemonUsage, RefusesAStateFolderThatOthersCouldWriteTo) {
    if (!test::inOwnNamespaces()) return;
    const test::TempFolder state;
    std::filesystem::create_directory(state / "open");
    std::filesystem::permissions(state / "open", std::filesystem::perms::all);
    std::filesystem::create_directory_symlink(state.path(), state / "link");
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"open", "в неё может писать не только владелец"},
        {"link", "это ссылка, а не папка"},
    };
    for (const auto& [name, why] : cases) {
        const std::string folder = state / name;
        const test::CommandResult run =
            test::runCommand({test::programPath("airhushd"), kArtist}, {{"STATE_DIRECTORY", folder}});
        EXPECT_EQ(run.status, 78) << name;
        EXPECT_THAT(run.errors, HasSubstr("папка состояния не годится: " + folder + ": " + why)) << run.errors;
    }
}

} // namespace
} // namespace zv
