// A link clicked on the desktop reaches the application through the session bus, which starts it when none runs:
// no process of ours ever holds the link's key or token on its command line, where every user of the computer can
// read it, not even for the moment before the program has hidden its arguments.

#include "e2e/app/invited.h"
#include "os/files.h"
#include "runtime/user_defaults.h"
#include "support/qt/spin.h"
#include "support/system/process_table_watch.h"

#include <gmock/gmock.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <csignal>
#include <fstream>

namespace zv::test {
namespace {

constexpr const char* kName = "com.vantrell.zolvane.performer";
constexpr const char* kPath = "/com/vantrell/zolvane/performer";

TEST_F(Invited, ALinkFromTheDesktopStartsTheApplicationThroughTheBusAndNeverStandsInTheProcessTable) {
    if (!startService()) return;
    standin::Studio studio(*service, quietStudio());
    const QString link = studio.inviteLink();
    const std::string key = link.section('#', 1).toStdString();
    const std::string token = link.section("invite=", 1).section('&', 0, 0).toStdString();

    // The watch sees a secret on a command line: this one stands there for all to read.
    {
        ProcessTableWatch watch({key});
        ChildProcess shown({"sh", "-c", "sleep 30", "sh", link.toStdString()});
        ASSERT_TRUE(spinUntil([&] { return !watch.seen().empty(); })) << "the watch reads the process table";
    }

    UserDefaults("com.vantrell.zolvane.performer").set("artist.setup", "skipped");
    const std::filesystem::path services = home.path() / "services";
    std::filesystem::create_directories(services);
    std::ofstream(services / (std::string(kName) + ".service"))
        << "[D-BUS Service]\nName=" << kName << "\nExec=" << RunningApplication::builtProgram()
        << " --sim-card --allow-loopback\n";
    const PrivateBus desktopBus(PrivateBus::Use::apart, services);
    desktopBus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
                    {"{'DISPLAY': '" + display->name() + "', 'QT_QPA_PLATFORM': 'xcb', 'ZOLVANE_SERVICE_PROFILE': '" +
                     service->profileFile().string() + "', 'DBUS_SESSION_BUS_ADDRESS': '" + desktopBus.address() +
                     "'}"});

    ProcessTableWatch watch({key, token});
    // As a launcher does: the call goes in a message, and the bus starts the program that is to answer it.
    QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromStdString(desktopBus.address()), "desktop");
    ASSERT_TRUE(desktop.isConnected());
    QDBusMessage open = QDBusMessage::createMethodCall(kName, kPath, "org.freedesktop.Application", "Open");
    open << QStringList{link} << QVariantMap{};
    const QDBusPendingCall opened = desktop.asyncCall(open, 60'000);
    ASSERT_TRUE(recordsExactly(studio)) << "the session runs";
    EXPECT_TRUE(spinUntil([&] { return opened.isFinished(); }));
    EXPECT_FALSE(opened.isError()) << opened.error().message().toStdString();
    EXPECT_GT(watch.rounds(), 10);
    EXPECT_THAT(watch.seen(), testing::IsEmpty());

    const std::string pid = desktopBus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.GetConnectionUnixProcessID", {kName});
    const pid_t program = std::stoi(pid.substr(pid.find(' ') + 1)); // "(uint32 PID,)"
    ::kill(program, SIGTERM);
    EXPECT_TRUE(spinUntil([&] { return !desktopBus.hasOwner(kName); })) << "it quits";
    QDBusConnection::disconnectFromBus("desktop");
}

} // namespace
} // namespace zv::test
