#include "support/system/private_display.h"

#include "os/crypto.h"
#include "support/basics/build_paths.h"

#include <stdexcept>

namespace zv::test {
namespace {

/// Xvfb's own search for a free number goes by abstract sockets, which each network namespace has to itself,
/// while the socket files in /tmp are shared. A number drawn from a wide range collides in neither.
std::string drawDisplayName() {
    constexpr unsigned kFirst = 1000;
    constexpr unsigned kCount = 50000;
    for (;;) {
        const std::string number = std::to_string(kFirst + os::randomU64() % kCount);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number)) return ":" + number;
    }
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

PrivateDisplay::PrivateDisplay(int width, int height)
    : name_(drawDisplayName()),
      display_("DISPLAY", name_),
      server_({"Xvfb", name_, "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-dpi", "96", "-screen", "0",
               std::to_string(width) + "x" + std::to_string(height) + "x24"}) {
    if (!waitUntil([this] { return !server_.output().empty() || !server_.running(); }) || !server_.running()) {
        throw std::runtime_error("Xvfb did not start: " + server_.errors());
    }
    // The keyboard takes the keymap of the device that typed last, so the first synthetic key switches it and
    // tells every client that the keymap changed. Openbox then drops its key bindings and grabs them anew, one at a
    // time: a combination that arrives meanwhile, as the F4 of alt+F4 a few milliseconds after its alt, goes to the
    // focused window instead. Typed before openbox starts, the first key makes the switch while nobody listens, and
    // the server, which never resets, keeps it.
    xdotool({"key", "shift"});
    // Openbox runs its start-up command once it manages the screen. Its configuration is the tests' own, whose
    // windows take a click as it comes, with no window manager in between to freeze the pointer under load.
    const std::filesystem::path configuration = sourcePath("tests/support/system/openbox_rc.xml");
    if (!std::filesystem::is_regular_file(configuration)) {
        throw std::runtime_error("no configuration for openbox at " + configuration.string());
    }
    windowManager_.emplace(
        Command{"openbox", "--sm-disable", "--config-file", configuration.string(), "--startup", "echo managing"});
    if (!windowManager_->waitForOutput("managing")) {
        throw std::runtime_error("openbox did not start: " + windowManager_->errors());
    }
}

// Asked to end, the server removes its socket file; killed, it would not.
PrivateDisplay::~PrivateDisplay() {
    windowManager_.reset();
    server_.terminate();
}

void PrivateDisplay::end() {
    server_.terminate();
    windowManager_.reset();
}

std::string PrivateDisplay::xdotool(const Command& arguments) const {
    Command command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return mustRun(command, {{"DISPLAY", name_}});
}

std::optional<std::string> PrivateDisplay::findWindow(const std::string& title) const {
    const CommandResult found =
        runCommand({"xdotool", "search", "--onlyvisible", "--name", title}, {{"DISPLAY", name_}});
    if (found.status != 0 || found.output.empty()) return std::nullopt;
    return firstLine(found.output);
}

std::optional<std::string> PrivateDisplay::waitForWindow(const std::string& title) const {
    std::optional<std::string> window;
    return waitUntil([&] { return (window = findWindow(title)).has_value(); }) ? window : std::nullopt;
}

void PrivateDisplay::saveScreenshot(const std::filesystem::path& file) const {
    mustRun({"import", "-silent", "-window", "root", "png:" + file.string()}, {{"DISPLAY", name_}});
}

} // namespace zv::test
