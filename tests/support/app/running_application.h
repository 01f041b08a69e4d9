#pragma once

// The real program on a real display, worked as a person would:
//
//     const PrivateDisplay display;
//     RunningApplication app(display, {"--demo"});
//     app.click("Leave");
//     EXPECT_TRUE(app.waitUntilGone("Leave"));

#include "support/app/accessibility_bus.h"
#include "support/system/child_process.h"
#include "support/system/private_display.h"

#include <functional>

namespace zv::test {

/// Picks controls. A text matches a control whose whole name it is.
struct Wanted {
    Wanted(const char* name) : Wanted(QString(name)) {}
    Wanted(const QString& name);
    Wanted(QString described, std::function<bool(const Control&)> test)
        : what(std::move(described)), matches(std::move(test)) {}

    /// A control whose name, description or text holds `part`.
    [[nodiscard]] static Wanted containing(const QString& part);
    [[nodiscard]] Wanted withRole(const QString& role) const;
    [[nodiscard]] Wanted inWindow(const QString& title) const;

    QString what;
    std::function<bool(const Control&)> matches;
};

/// One PerformerApp process. It inherits this process's private home, buses and audio server; give a second one
/// another XDG_RUNTIME_DIR to keep it from deferring to the first. When the test has failed, its log and controls
/// are printed and the screen is saved among the artifacts.
///
/// Every wait spins the event loop, so stand-ins in the test process keep answering.
class RunningApplication {
public:
    /// Speaks English unless `environment` sets PERFORMER_LANG. Throws when no window appears.
    RunningApplication(const PrivateDisplay& display, const Command& arguments, EnvironmentChanges environment = {},
                       const std::filesystem::path& program = builtProgram());
    /// A program that starts PerformerApp itself, with a session bus of its own, such as a tool that tries a
    /// session: the application is the one that shows the main window, and `process` is the launcher.
    struct Launcher {
        Command command;
    };
    RunningApplication(const PrivateDisplay& display, const Launcher& launcher, EnvironmentChanges environment = {});
    ~RunningApplication();

    [[nodiscard]] static std::filesystem::path builtProgram();

    [[nodiscard]] ChildProcess& process() { return process_; }
    /// What it has written to standard error.
    [[nodiscard]] QString log() const { return QString::fromStdString(process_.errors()); }
    [[nodiscard]] bool waitForLog(const QString& part);
    /// Its exit status; none when it does not end.
    [[nodiscard]] std::optional<int> waitForExit();

    // Looking.
    [[nodiscard]] std::vector<Control> controls() const { return accessibility_.controlsOf(owner_); }
    [[nodiscard]] std::optional<Control> find(const Wanted& wanted) const;
    [[nodiscard]] bool waitFor(const Wanted& wanted);
    [[nodiscard]] bool waitUntilGone(const Wanted& wanted);
    /// Waits until it is there and stands still. Throws when it never does.
    [[nodiscard]] Control control(const Wanted& wanted);
    /// Red, green and blue at a point of the screen.
    [[nodiscard]] std::array<int, 3> colorAt(QPoint point) const;
    /// The main window as artifacts/app/NAME.png.
    std::filesystem::path saveScreenshot(const std::string& name) const;

    // Acting. For anything else there is `PrivateDisplay::xdotool`.
    void moveTo(QPoint point) const;
    /// An entry of a menu takes a single click the way `pick` gives it.
    void click(const Wanted& wanted, int times = 1);
    /// Clicks a button that opens a menu, and waits until the menu is on the screen: the keys typed next go to it.
    void openMenu(const Wanted& button);
    /// Keeps the button down for at least `seconds`.
    void hold(const Wanted& wanted, double seconds);
    /// Until one of its windows has the keyboard, as a person sees by its lit title bar: what keys need, those of the
    /// window manager (alt+F4) and the application's own shortcuts alike.
    [[nodiscard]] bool waitForKeyboard();
    /// As in "ctrl+shift+n".
    void key(const std::string& keys) const { display_.xdotool({"key", keys}); }
    void type(const std::string& text) const;
    void resizeWindow(QSize size);
    /// The main window, as xdotool names it.
    [[nodiscard]] const std::string& windowID() const { return window_; }

private:
    enum class Owner { process, launched };
    RunningApplication(const PrivateDisplay& display, const Command& command, EnvironmentChanges environment,
                       Owner owner);

    /// The application's windows that the server shows, as xdotool names them.
    [[nodiscard]] QStringList shownWindows() const;
    /// Whether the window that has the keyboard is one of the application's, for the window manager and the server.
    [[nodiscard]] bool hasKeyboard() const;
    /// False at once when the process has ended without it.
    [[nodiscard]] bool waitWhileRunning(const std::function<bool()>& condition);
    void reportFailure() const;
    /// Clicks an entry of an open menu once the menu has made it its current one, as a person clicks the entry that
    /// lights up under the pointer.
    void pick(const Control& entry, const Wanted& wanted);

    const PrivateDisplay& display_;
    AccessibilityBus accessibility_;
    ChildProcess process_;
    std::string window_;
    pid_t owner_ = -1; ///< Of the windows.
};

} // namespace zv::test
