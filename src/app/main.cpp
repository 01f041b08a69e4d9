#include "app/performer_app.h"
#include "app/process/links.h"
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
#include "runtime/resources.h"
#include "runtime/user_defaults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zv {
namespace {

/// Set by the desktop entry, since a desktop may hand us a pipe or a socket that nobody reads.
constexpr const char* kLogFileVariable = "ZOLVANE_LOG_FILE";

void redirectLog() {
    const bool force = qEnvironmentVariableIsSet(kLogFileVariable);
    ZVAppLog::redirect("artist", ZVAppLog::defaultDir(), force, systemClock().now());
}

QStringList commandLine(int argc, char** argv) {
    QStringList arguments;
    for (const char* argument : std::span(argv, argc)) arguments << fromUtf8(argument);
    return arguments;
}

/// Returns the program to start in this one's place, once this one has let go of its instance.
std::optional<std::filesystem::path> runInteractive(const QStringList& arguments, UserDefaults& defaults) {
    InstanceSocket instance(AppInfo::main().identifier());
    const SystemRunningApps running(ownLinks(arguments));
    std::optional<std::filesystem::path> next;
    const Launch::Outcome outcome = Launch::start(instance.identity(), running, [&] {
        const Toolkit toolkit(Toolkit::Screen::desktop);
        next = PerformerApp(arguments, defaults, instance).run();
    });
    if (outcome.handedOff) {
        std::fprintf(stderr,
                     "ZOLVANE is already running (pid %d): brought it to front, not starting a second instance\n",
                     *outcome.handedOff);
    }
    return next;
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
    if (const auto next = runInteractive(arguments, defaults)) return relaunch(*next);
    return EXIT_SUCCESS;
}

int cannotStart(const std::exception& reason) {
    AppSession::log(fromUtf8(reason.what()));
    return EXIT_FAILURE;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    zv::os::keepLargeBlocksMapped();
    zv::redirectLog();
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const QStringList arguments = zv::commandLine(argc, argv);
        zv::os::hideSecretArguments(argc, argv, {"--relay-token"});
        return zv::run(arguments);
    } catch (const zv::ServiceProfile::Error& error) {
        return zv::cannotStart(error);
    } catch (const zv::Toolkit::NoDisplay& error) {
        return zv::cannotStart(error);
    }
}
