#include "support/app/running_application.h"

#include "support/basics/build_paths.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>

namespace zv::test {
namespace {

constexpr const char* kMainTitle = "ZOLVANE";

Command commandOf(const std::filesystem::path& program, Command arguments) {
    arguments.insert(arguments.begin(), program);
    return arguments;
}

/// `first` wins.
EnvironmentChanges joined(EnvironmentChanges first, EnvironmentChanges second) {
    first.merge(second);
    first.insert({{"PERFORMER_LANG", "en"}, {"QT_QPA_PLATFORM", std::nullopt}});
    return first;
}

/// A variable of another process's environment, as it started.
std::optional<std::string> environmentOf(pid_t process, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(process) + "/environ");
    for (std::string entry; std::getline(file, entry, '\0');) {
        if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

/// How long the window manager may take to give a new window the keyboard.
constexpr std::chrono::seconds kKeyboardPatience{5};

bool spinningUntil(const std::function<bool()>& condition) {
    return waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

} // namespace

Wanted::Wanted(const QString& name) : Wanted(name, [name](const Control& control) { return control.name == name; }) {}

Wanted Wanted::containing(const QString& part) {
    return {part, [part](const Control& control) {
                return control.name.contains(part) || control.description.contains(part) || control.text.contains(part);
            }};
}

Wanted Wanted::withRole(const QString& role) const {
    return {role + ' ' + what,
            [role, others = matches](const Control& control) { return control.role == role && others(control); }};
}

Wanted Wanted::inWindow(const QString& title) const {
    return {what + " in " + title,
            [title, others = matches](const Control& control) { return control.window == title && others(control); }};
}

RunningApplication::RunningApplication(const PrivateDisplay& display, const Command& arguments,
                                       EnvironmentChanges environment, const std::filesystem::path& program)
    : RunningApplication(display, commandOf(program, arguments), std::move(environment), Owner::process) {}

RunningApplication::RunningApplication(const PrivateDisplay& display, const Launcher& launcher,
                                       EnvironmentChanges environment)
    : RunningApplication(display, launcher.command, std::move(environment), Owner::launched) {}

RunningApplication::RunningApplication(const PrivateDisplay& display, const Command& command,
                                       EnvironmentChanges environment, Owner owner)
    : display_(display), process_(command, joined(std::move(environment), accessibility_.environment())) {
    Command search{"xdotool", "search", "--all", "--onlyvisible"};
    if (owner == Owner::process) search.insert(search.end(), {"--pid", std::to_string(process_.pid())});
    search.insert(search.end(), {"--name", std::string("^") + kMainTitle + "$"});
    const bool shown = waitWhileRunning([&] {
        window_ = QString::fromStdString(runCommand(search).output).section('\n', 0, 0).toStdString();
        return !window_.empty();
    });
    owner_ = !shown                    ? -1
             : owner == Owner::process ? process_.pid()
                                       : std::stoi(mustRun({"xdotool", "getwindowpid", window_}));
    if (shown && owner == Owner::launched) {
        const std::optional<std::string> bus = environmentOf(owner_, "DBUS_SESSION_BUS_ADDRESS");
        if (bus && !accessibility_.signpostOn(*bus)) throw std::runtime_error("cannot reach the bus of PerformerApp");
    }
    if (!shown || !waitFor(kMainTitle))
        throw std::runtime_error("PerformerApp shows no window:\n" + process_.output() + process_.errors());
    // The keyboard goes to the application, but its own windows keep the order that it gave them: a window that it
    // opened in front of the main one by itself, such as the setup assistant of a first run, stays there, however
    // long the main window took to be found. The window manager gives the keyboard to each window as it opens, so
    // the main one is activated only when none of the application's has it after a while: activating it at once
    // could raise it over a window that the application opened meanwhile.
    if (!waitUntil([this] { return hasKeyboard(); }, kKeyboardPatience)) {
        display_.xdotool({"windowactivate", "--sync", window_});
    }
}

RunningApplication::~RunningApplication() {
    if (testing::Test::HasFailure() || std::uncaught_exceptions() > 0) reportFailure();
}

std::filesystem::path RunningApplication::builtProgram() {
    return programPath("PerformerApp");
}

void RunningApplication::reportFailure() const {
    std::cerr << "The application's log:\n"
              << process_.errors() << "It has the keyboard: " << (hasKeyboard() ? "yes" : "no") << "\nIts controls:\n";
    for (const Control& control : controls()) {
        if (control.name.isEmpty() && control.text.isEmpty()) continue;
        std::cerr << qPrintable(
            QString("  [%1] %2 \"%3\" %4\n").arg(control.window, control.role, control.name, control.text));
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return;
    // A test that ended the display has none to take: the report goes on without it, where its error, thrown out of
    // the destructor that reports, ended the whole run.
    try {
        display_.saveScreenshot(artifactPath(std::string("app/failed-") + test->name() + ".png"));
    } catch (const std::exception& error) {
        std::cerr << "No picture of the screen: " << error.what() << '\n';
    }
}

bool RunningApplication::hasKeyboard() const {
    const auto ownWindow = [this](const std::string& which) {
        const CommandResult window = runCommand({"xdotool", which, "getwindowpid"}, {{"DISPLAY", display_.name()}});
        return window.status == 0 && QString::fromStdString(window.output).trimmed().toInt() == owner_;
    };
    // The window manager's word alone can be stale: it keeps naming the window that had the keyboard after that one
    // is gone, and the server gives the same number to the next program's first window before it has the keyboard.
    return ownWindow("getactivewindow") && ownWindow("getwindowfocus");
}

bool RunningApplication::waitForKeyboard() {
    return waitWhileRunning([this] { return hasKeyboard(); });
}

bool RunningApplication::waitWhileRunning(const std::function<bool()>& condition) {
    bool met = false;
    static_cast<void>(spinningUntil([&] {
        const bool ended = !process_.running();
        met = condition();
        return met || ended;
    }));
    return met;
}

bool RunningApplication::waitForLog(const QString& part) {
    return waitWhileRunning([&] { return log().contains(part); });
}

std::optional<int> RunningApplication::waitForExit() {
    static_cast<void>(spinningUntil([this] { return !process_.running(); }));
    return process_.status();
}

std::optional<Control> RunningApplication::find(const Wanted& wanted) const {
    for (const Control& control : controls()) {
        if (wanted.matches(control)) return control;
    }
    return std::nullopt;
}

bool RunningApplication::waitFor(const Wanted& wanted) {
    return waitWhileRunning([&] { return find(wanted).has_value(); });
}

bool RunningApplication::waitUntilGone(const Wanted& wanted) {
    return waitWhileRunning([&] { return !find(wanted); }) && process_.running();
}

Control RunningApplication::control(const Wanted& wanted) {
    std::optional<Control> latest;
    const bool still = waitWhileRunning([&] {
        const std::optional<Control> earlier = std::exchange(latest, find(wanted));
        return earlier && latest && earlier->frame == latest->frame;
    });
    if (!still) throw std::runtime_error("no such control: " + wanted.what.toStdString());
    return *latest;
}

std::array<int, 3> RunningApplication::colorAt(QPoint point) const {
    const std::string area = QString("1x1+%1+%2").arg(point.x()).arg(point.y()).toStdString();
    const std::string bytes = mustRun({"import", "-silent", "-window", "root", "-crop", area, "-depth", "8", "rgb:-"});
    const auto channel = [&](int index) { return static_cast<unsigned char>(bytes.at(index)); };
    return {channel(0), channel(1), channel(2)};
}

std::filesystem::path RunningApplication::saveScreenshot(const std::string& name) const {
    const std::filesystem::path file = artifactPath("app/" + name + ".png");
    mustRun({"import", "-silent", "-window", window_, file});
    return file;
}

void RunningApplication::moveTo(QPoint point) const {
    display_.xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y())});
}

void RunningApplication::click(const Wanted& wanted, int times) {
    const Control target = control(wanted);
    if (target.role == "menu item" && times == 1) return pick(target, wanted);
    moveTo(target.frame.center());
    display_.xdotool({"click", "--repeat", std::to_string(times), "--delay", "40", "1"});
}

void RunningApplication::pick(const Control& entry, const Wanted& wanted) {
    // A menu drops a click on an entry that is greyed for the moment, and stays open; and a menu may still be moving to
    // its place when its entries are first read. So the pointer goes to the entry, and moves a pixel to and fro over
    // it, for the menu to see it move once the entry is enabled, until the menu lights up that very entry where the
    // pointer is.
    QRect frame = entry.frame;
    int moves = 0;
    const bool lit = waitWhileRunning([&] {
        moveTo(frame.center() + QPoint(moves++ % 2, 0));
        const std::optional<Control> now = find(wanted);
        if (!now) return false;
        const bool current = now->enabled && now->focused && now->frame == frame;
        frame = now->frame;
        return current;
    });
    if (!lit) throw std::runtime_error("the menu never lit up " + wanted.what.toStdString());
    display_.xdotool({"click", "1"});
}

QStringList RunningApplication::shownWindows() const {
    const CommandResult found =
        runCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(owner_)},
                   {{"DISPLAY", display_.name()}});
    return QString::fromStdString(found.output).split('\n', Qt::SkipEmptyParts);
}

void RunningApplication::openMenu(const Wanted& button) {
    // A menu is a window of its own. Keys typed before the server shows it go to the window under it. Its window type
    // is that of any other window (normal), so a window that the application opened by itself meanwhile, or a
    // tooltip, would be taken for it: the callers open their menus where nothing else opens.
    const QStringList before = shownWindows();
    click(button);
    const bool shown = waitWhileRunning([&] {
        return std::ranges::any_of(shownWindows(), [&](const QString& window) { return !before.contains(window); });
    });
    if (!shown) throw std::runtime_error("no menu opened from " + button.what.toStdString());
}

void RunningApplication::hold(const Wanted& wanted, double seconds) {
    moveTo(control(wanted).frame.center());
    display_.xdotool({"mousedown", "1", "sleep", QString::number(seconds).toStdString(), "mouseup", "1"});
}

void RunningApplication::type(const std::string& text) const {
    mustRun({"xdotool", "type", "--", text}, {{"LC_ALL", "C.UTF-8"}});
}

void RunningApplication::resizeWindow(QSize size) {
    display_.xdotool({"windowsize", window_, std::to_string(size.width()), std::to_string(size.height())});
    const Wanted resized("the resized window", [size](const Control& control) {
        return control.name == kMainTitle && control.frame.size() == size;
    });
    static_cast<void>(control(resized));
}

} // namespace zv::test
