#include "app/performer_app.h"
#include "app/process/given_secrets.h"
#include "app/process/links.h"
#include "app/process/options.h"
#include "app/process/run_modes.h"
#include "app/process/system_running_apps.h"
#include "app/process/toolkit.h"
#include "base/log/app_log.h"
#include "base/log/domain_migration.h"
#include "os/arguments.h"
#include "os/files.h"
#include "os/memory.h"
#include "runtime/app_info.h"
#include "runtime/clock.h"
#include "runtime/net/service_profile.h"
#include "runtime/net/tls_library.h"
#include "runtime/resources.h"
#include "runtime/user_defaults.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zv {
namespace {

/// Set by the desktop entry, since a desktop may hand us a pipe or a socket that nobody reads.
constexpr const char* kLogFileVariable = "ZOLVANE_LOG_FILE";
/// A command line that the program cannot read.
constexpr int kUsageStatus = 2;

void redirectLog() {
    ZVAppLog::takeToolkitMessages();
    const bool force = qEnvironmentVariableIsSet(kLogFileVariable);
    ZVAppLog::redirect("artist", ZVAppLog::defaultDir(), force, systemClock().now());
}

QStringList commandLine(int argc, char** argv) {
    QStringList arguments;
    for (const char* argument : std::span(argv, argc)) arguments << fromUtf8(argument);
    return arguments;
}

constexpr const char* kUsage = R"(usage: PerformerApp [options] [LINK...]

The performer's side of a remote recording session. A LINK, or the value of --join, is an invitation link or a
room's link, which opens at start; a later start hands its links to the application that runs.

  --join LINK          opens the link at start
  --join -             reads the link from standard input
  --relay-token-file FILE
                       reads the relay's token from the file, yours alone
                       (also /dev/fd/N)
  --demo               a session with a simulated producer, without a network
  --sim-card           a simulated audio card in place of PipeWire
  --help               prints this, and changes nothing

A link or a token typed on a command line can be seen by the other users of this computer while the program
starts (in the process table): give it by standard input, a file or the environment (ZOLVANE_RELAY_TOKEN) instead.
A link clicked on the desktop never stands there. README.md lists every option.
)";

void sayOnce(const QString& text) {
    static_cast<void>(os::writeAll(STDERR_FILENO, text.toStdString()));
}

struct Interactive {
    /// The program to start in this one's place, once this one has let go of its instance.
    std::optional<std::filesystem::path> next;
    bool handedOver = true;
};

Interactive runInteractive(const QStringList& arguments, UserDefaults& defaults) {
    InstanceSocket instance(AppInfo::main().identifier());
    const QStringList links = handedLinks(arguments);
    const SystemRunningApps running(links);
    Interactive ran;
    const Launch::Outcome outcome = Launch::start(instance.identity(), running, [&] {
        const Toolkit toolkit(Toolkit::Screen::desktop);
        ran.next = PerformerApp(arguments, defaults, instance).run();
    });
    if (outcome.handedOff) {
        const HandOff report = handOff(*outcome.handedOff, links, running.verdicts());
        sayOnce(report.said);
        ran.handedOver = report.allTaken;
    }
    return ran;
}

/// The updated version, in this process, without the arguments of this start: a join waits in its ticket.
int relaunch(const std::filesystem::path& program) {
    AppSession::log("update: starting " + fromPath(program));
    const std::string path = program.string();
    std::array<char*, 2> arguments{const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), arguments.data());
    AppSession::log("update: cannot start the new version: " + fromUtf8(os::errorText(errno)));
    return EXIT_SUCCESS;
}

int run(const QStringList& arguments) {
    const std::optional<QString> identifier = AppInfo::main().identifier();
    UserDefaults defaults(AppInfo::main().defaultsDomain());
    DomainMigration::migrateStandardDefaults(identifier, defaults);
    ServiceProfile::install(ServiceProfile::loadConfigured());

    if (const auto mode = chooseRunMode(runModes(), arguments)) {
        const Toolkit toolkit(Toolkit::Screen::offscreen);
        return (*mode)() ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const Interactive ran = runInteractive(arguments, defaults);
    if (ran.next) return relaunch(*ran.next);
    return ran.handedOver ? EXIT_SUCCESS : EXIT_FAILURE;
}

int cannotStart(const std::exception& reason) {
    AppSession::log(fromUtf8(reason.what()));
    return EXIT_FAILURE;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    if (std::any_of(argv + 1, argv + argc, [](std::string_view argument) { return argument == "--help"; })) {
        std::fputs(zv::kUsage, stdout);
        return EXIT_SUCCESS;
    }
    if (const auto fault = zv::commandLineFault(zv::commandLine(argc, argv))) {
        zv::sayOnce("PerformerApp: " + *fault + "; --help lists the main options, README.md every one\n");
        return zv::kUsageStatus;
    }
    zv::os::keepLargeBlocksMapped();
    zv::keepTlsLibraryUntilExit();
    zv::redirectLog();
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const auto arguments = zv::withGivenSecrets(zv::commandLine(argc, argv), STDIN_FILENO);
        zv::os::hideSecretArguments(argc, argv, {"--relay-token"});
        if (const auto* missing = std::get_if<QString>(&arguments)) {
            zv::sayOnce("ZOLVANE: " + *missing + '\n');
            return EXIT_FAILURE;
        }
        return zv::run(std::get<QStringList>(arguments));
    } catch (const zv::ServiceProfile::Error& error) {
        return zv::cannotStart(error);
    } catch (const zv::Toolkit::NoDisplay& error) {
        return zv::cannotStart(error);
    }
}
