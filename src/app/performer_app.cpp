#include "app/performer_app.h"

#include "app/process/links.h"
#include "app/process/quit_signals.h"
#include "app/process/system_running_apps.h"
#include "runtime/app_info.h"

#include <QApplication>

namespace zv {

PerformerApp::PerformerApp(const QStringList& arguments, UserDefaults& defaults, InstanceSocket& instance)
    : session_(arguments, QProcessEnvironment::systemEnvironment(), defaults),
      delegate_(session_, [] { QApplication::exit(); }),
      window_(session_, [this] { delegate_.requestQuit(); }) {
    session_.mainWindow = &window_;
    session_.quit = [this] { delegate_.requestQuit(); };
    onQuitSignal(this, [this] { delegate_.requestQuit(); });
    instance.serve(this, [this](const QStringList& links) { return delegate_.launchedAgain(links); });
}

std::optional<std::filesystem::path> PerformerApp::run() {
    window_.show();
    tray_.emplace(session_, delegate_);
    delegate_.applicationDidFinishLaunching(launchLinks(session_.args));
    // After the launch block, which a link from the bus then follows.
    const QString identifier = AppInfo::main().identifier().value_or(QString());
    bus_.emplace(
        QStringList{identifier, ApplicationBus::signInName(identifier)},
        [this](const QStringList& links) { static_cast<void>(delegate_.launchedAgain(links)); },
        [this] { static_cast<void>(delegate_.launchedAgain({})); });
    QApplication::exec();
    bus_.reset();
    session_.willTerminate();
    return session_.updater().installAtQuit();
}

} // namespace zv
