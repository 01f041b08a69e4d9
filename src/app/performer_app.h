#pragma once

#include "app/app_delegate.h"
#include "app/app_session.h"
#include "app/app_tray.h"
#include "app/process/application_bus.h"
#include "app/windows/main_window.h"

namespace zv {

class InstanceSocket;

/// The interactive application: the one `AppSession`, its delegate and the main window.
class PerformerApp : public QObject {
public:
    PerformerApp(const QStringList& arguments, UserDefaults& defaults, InstanceSocket& instance);

    /// Returns when the delegate has let the application end: the program to start in its place, after an update
    /// that asked for a relaunch.
    [[nodiscard]] std::optional<std::filesystem::path> run();

private:
    /// Says goodbye, stops the engine, which writes out what the blackbox holds, and writes the settings: for a
    /// process that ends without returning from its event loop.
    void endWithoutTheLoop();

    UserDefaults& defaults_;
    AppSession session_;
    AppDelegate delegate_;
    MainWindow window_;
    std::optional<AppTray> tray_;
    std::optional<ApplicationBus> bus_;
};

} // namespace zv
