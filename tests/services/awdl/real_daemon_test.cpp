// The real airhushd, the real client and a real interface, in namespaces of the test's own.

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

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>

namespace zv {
namespace {

using test::ChildProcess;
using testing::HasSubstr;

constexpr const char* kArtist = "com.vantrell.artist.airhushd";
constexpr const char* kStudio = "com.vantrell.studio.airhushd";
constexpr const char* kPython = "/usr/bin/python3";

bool interfaceIsUp() {
    return std::ranges::any_of(os::networkInterfaces(),
                               [](const auto& found) { return found.name == "awdl0" && found.up; });
}

class RealDaemon : public testing::Test {
protected:
    static bool onMachineWithAwdl() {
        if (!test::inOwnNamespaces()) return false;
        test::mustRun({"ip", "link", "add", "awdl0", "type", "veth"});
        test::mustRun({"ip", "link", "set", "awdl0", "up"});
        return true;
    }

    std::unique_ptr<ChildProcess> startDaemon(const std::string& service, bool servesThisProgram = true) {
        const std::string clients = kPython + (servesThisProgram ? ":" + os::executablePath().string() : "");
        auto daemon = std::make_unique<ChildProcess>(
            test::Command{test::programPath("airhushd"), service},
            test::EnvironmentChanges{{"STATE_DIRECTORY", state.path()}, {"AIRHUSHD_CLIENTS", clients}});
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

TEST_F(RealDaemon, RefusesAForeignProgram) {
    if (!onMachineWithAwdl()) return;
    const auto daemon = startDaemon(kArtist, false);
    EXPECT_EQ(test::await(send("hold")).err, "помощник недоступен");
    EXPECT_THAT(daemon->errors(), HasSubstr("отказ: чужая подпись (pid " + std::to_string(::getpid()) + ")"));
    EXPECT_TRUE(interfaceIsUp());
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

TEST(RealDaemonUsage, WantsExactlyOneServiceName) {
    const std::string program = test::programPath("airhushd");
    for (const test::Command& command : {test::Command{program}, {program, "org.other"}, {program, kArtist, kStudio}}) {
        EXPECT_EQ(test::runCommand(command).status, 64);
    }
}

} // namespace
} // namespace zv
