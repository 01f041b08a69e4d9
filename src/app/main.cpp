#include "app/performer_app.h"
#include "app/process/links.h"
#include "app/process/run_modes.h"
#include "app/process/system_running_apps.h"
#include "app/process/toolkit.h"
#include "base/log/app_log.h"
#include "base/log/domain_migration.h"
#include "runtime/app_info.h"
#include "runtime/clock.h"
#include "runtime/net/service_profile.h"
#include "runtime/user_defaults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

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

int runInteractive(const QStringList& arguments, UserDefaults& defaults) {
    InstanceSocket instance(AppInfo::main().identifier());
    const SystemRunningApps running(ownLinks(arguments));
    const Launch::Outcome outcome = Launch::start(instance.identity(), running, [&] {
        const Toolkit toolkit(Toolkit::Screen::desktop);
        PerformerApp(arguments, defaults, instance).run();
    });
    if (outcome.handedOff) {
        std::fprintf(stderr,
                     "ZOLVANE is already running (pid %d): brought it to front, not starting a second instance\n",
                     *outcome.handedOff);
    }
    return EXIT_SUCCESS;
}

int run(const QStringList& arguments) {
    const std::optional<QString> identifier = AppInfo::main().identifier();
    UserDefaults defaults(identifier.value_or("PerformerApp"));
    DomainMigration::migrateStandardDefaults(identifier, defaults);
    ServiceProfile::install(ServiceProfile::loadConfigured());

    if (const auto mode = chooseRunMode(runModes(), arguments)) {
        const Toolkit toolkit(Toolkit::Screen::offscreen);
        return (*mode)() ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    return runInteractive(arguments, defaults);
}

int cannotStart(const std::exception& reason) {
    AppSession::log(fromUtf8(reason.what()));
    return EXIT_FAILURE;
}

} // namespace
} // namespace zv

int main(int argc, char** argv) {
    zv::redirectLog();
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return zv::run(zv::commandLine(argc, argv));
    } catch (const zv::ServiceProfile::Error& error) {
        return zv::cannotStart(error);
    } catch (const zv::Toolkit::NoDisplay& error) {
        return zv::cannotStart(error);
    }
}
