#include "app/performer_app.h"

#include "app/process/links.h"
#include "app/process/quit_signals.h"
#include "app/process/system_running_apps.h"
#include "runtime/app_info.h"

#include <QApplication>
#include <QSslSocket>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace zv {
namespace {

/// The application whose event loop runs.
std::atomic<PerformerApp*> inLoop = nullptr;

} // namespace

PerformerApp::PerformerApp(const QStringList& arguments, UserDefaults& defaults, InstanceSocket& instance)
    : defaults_(defaults),
      session_(arguments, QProcessEnvironment::systemEnvironment(), defaults),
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
    // Qt ends the process with exit() from inside the loop when it loses the display, at a logout or when the
    // desktop crashes; nothing on the stack is destroyed then. The session ends there as at a quit all the same.
    // Only the loop's own thread may end what the loop runs.
    constexpr auto endInTheLoop = [] {
        PerformerApp* const app = inLoop.load();
        if (!app || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
        inLoop = nullptr;
        app->endWithoutTheLoop();
    };
    // The exit destroys what was made after this handler was registered before the handler runs. Qt's TLS library,
    // which the talk's transports and the services' sockets use, is set up first, or its end cleaned the library up
    // beneath the goodbye: a talk thread crashed on its locks.
    static const bool tlsFirst = QSslSocket::supportsSsl();
    static_cast<void>(tlsFirst);
    static const bool endsAtExit = std::atexit(endInTheLoop) == 0;
    static_cast<void>(endsAtExit);
    inLoop = this;
    QApplication::exec();
    inLoop = nullptr;
    bus_.reset();
    session_.willTerminate();
    return session_.updater().installAtQuit();
}

void PerformerApp::endWithoutTheLoop() {
    AppSession::log("the event loop ended with the process (the display gone?): ending the session as at a quit");
    session_.leaveWithoutTheLoop();
    session_.willTerminate();
    static_cast<void>(defaults_.synchronize());
}

} // namespace zv
