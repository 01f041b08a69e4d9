// A link chooses no server: by whatever road it comes, one that names a server outside the service reaches it
// not once. And what a link holds in confidence does not stay in the process table for other users to read.

#include "e2e/app/invited.h"
#include "os/file_descriptor.h"
#include "os/files.h"
#include "services/room/room_secret.h"
#include "support/qt/spin.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zv::test {
namespace {

constexpr const char* kElsewhere = "hub.elsewhere.test";
constexpr const char* kElsewhereAddress = "127.0.0.250";
const Wanted kRefusal = Wanted::containing("This link leads to a server that isn’t ZOLVANE’s.");

/// Listens where the foreign hub would be, and takes note of every connection, TLS or not.
class Elsewhere {
public:
    Elsewhere() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(443), .sin_addr = {}, .sin_zero = {}};
        ::inet_pton(AF_INET, kElsewhereAddress, &address.sin_addr);
        const bool bound = ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!bound || ::listen(socket_.get(), 16) != 0) throw std::runtime_error("cannot listen for the hub");
    }

    /// Connections so far.
    int reached() {
        while (const int connection = ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC)) {
            if (connection < 0) break;
            ::close(connection);
            ++reached_;
        }
        return reached_;
    }

private:
    os::FileDescriptor socket_;
    int reached_ = 0;
};

class ForeignLink : public Invited {
protected:
    [[nodiscard]] bool start() {
        if (!startService({{kElsewhere, kElsewhereAddress}})) return false;
        elsewhere.emplace();
        return true;
    }

    /// The `times`th refusal is on the join card, and the program's entry in the process table holds neither the
    /// key nor the token.
    void expectRefusedAndHidden(int times = 1) {
        const QString refused = "invite link: the server hub.elsewhere.test is not the service's — refused";
        EXPECT_TRUE(spinUntil([&] { return app->log().count(refused) == times; })) << app->log().toStdString();
        EXPECT_TRUE(app->waitFor(kRefusal));
        const std::string table = os::readFile("/proc/" + std::to_string(app->process().pid()) + "/cmdline").value();
        EXPECT_EQ(table.find(key.toStdString()), std::string::npos);
        EXPECT_EQ(table.find(kToken), std::string::npos);
        EXPECT_EQ(elsewhere->reached(), 0);
    }

    void quit() {
        app->process().signal(SIGINT);
        EXPECT_EQ(app->waitForExit(), 0);
        app.reset();
    }

    static constexpr const char* kToken = "Zq7tK2mVx9PbR4nL";
    const QString key = ZVRoomSecret::hex(ZVRoomSecret::generate().value());
    const QString link = QString("zolvane://join?invite=") + kToken + "&server=" + kElsewhere + "#" + key;
    std::optional<Elsewhere> elsewhere;
};

TEST_F(ForeignLink, FromTheDesktopBySecondLaunchOrByJoinReachesNoServerAndIsRefused) {
    if (!start()) return;
    // The desktop entry hands the link over as the program's argument.
    launch({link.toStdString()});
    expectRefusedAndHidden();
    app->saveScreenshot("foreign-link");

    openFromDesktop(link, 1);
    expectRefusedAndHidden(2);
    quit();

    launch({"--join", link.toStdString()});
    expectRefusedAndHidden();
    quit();
    EXPECT_EQ(elsewhere->reached(), 0);
}

// The same for a link that leads somewhere: its session starts, and the table shows the link cut after its host.
TEST_F(ForeignLink, AKeyedLinkOfTheServiceLeavesTheProcessTableWithoutItsKey) {
    if (!start()) return;
    standin::Studio studio(*service, quietStudio());
    const QString keyed = studio.inviteLink();
    launch({keyed.toStdString(), "--relay-token", "rT4vQ8mZk2Lw9xHc6PbN"});
    ASSERT_TRUE(recordsExactly(studio)) << app->log().toStdString();
    const std::string table = os::readFile("/proc/" + std::to_string(app->process().pid()) + "/cmdline").value();
    EXPECT_EQ(table.find(ZVRoomSecret::hex(studio.roomKey()).toStdString()), std::string::npos);
    EXPECT_EQ(table.find("rT4vQ8mZk2Lw9xHc6PbN"), std::string::npos);
    EXPECT_NE(table.find("--relay-token"), std::string::npos) << "the options themselves stay";
    quit();
}

struct RefusalWords {
    std::string language;
    QString refused;
};

class ServerThatDoesNotParse : public ForeignLink, public testing::WithParamInterface<RefusalWords> {};

// A server item that is no plain host names another server, even where it seems to end in the service's domain: the
// link is refused on the main screen's words, by a first start and a second one alike, and nothing is sought.
TEST_P(ServerThatDoesNotParse, IsRefusedAsAnotherServersByAFirstAndASecondStart) {
    if (!start()) return;
    language = GetParam().language;
    const Wanted refusal = Wanted::containing(GetParam().refused);
    const QString invite = QString("zolvane://join?invite=") + kToken + "&server=";
    const QString links[] = {invite + kElsewhere + "%20#" + key, invite + kElsewhere + "%09#" + key,
                             invite + kElsewhere + "%5C%40hub.zolvane.test#" + key};

    launch({links[0].toStdString()});
    ASSERT_TRUE(app->waitFor(refusal)) << app->log().toStdString();
    app->saveScreenshot("server-that-does-not-parse-first-start-" + GetParam().language);
    for (const QString& link : links) {
        app->key("Escape");
        ASSERT_TRUE(app->waitUntilGone(refusal));
        const CommandResult handed =
            runCommand({RunningApplication::builtProgram(), link.toStdString()}, environment());
        EXPECT_EQ(handed.status, 1);
        EXPECT_THAT(handed.errors, testing::HasSubstr("it leads to a server that is not ZOLVANE's"));
        EXPECT_EQ(handed.errors.find(key.toStdString()), std::string::npos);
        ASSERT_TRUE(app->waitFor(refusal)) << link.toStdString();
    }
    app->saveScreenshot("server-that-does-not-parse-second-start-" + GetParam().language);
    EXPECT_EQ(app->log().count("is not the service's — refused"), 4) << app->log().toStdString();
    EXPECT_EQ(elsewhere->reached(), 0);
    quit();
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ServerThatDoesNotParse,
                         testing::Values(RefusalWords{"en", "This link leads to a server that isn’t ZOLVANE’s."},
                                         RefusalWords{"ru", "Эта ссылка ведёт не на сервер ZOLVANE."}),
                         [](const testing::TestParamInfo<RefusalWords>& info) { return info.param.language; });

} // namespace
} // namespace zv::test
