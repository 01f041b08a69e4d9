#pragma once

#include "support/system/child_process.h"
#include "support/system/scoped_variable.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zv::test {

/// An X server with a window manager, which is DISPLAY for as long as it lives. A click goes straight to the window
/// under the pointer: the window manager does not focus or raise it, though a Qt window asks for that itself.
class PrivateDisplay {
public:
    explicit PrivateDisplay(int width = 1920, int height = 1200);
    ~PrivateDisplay();

    /// As in ":3".
    [[nodiscard]] const std::string& name() const { return name_; }

    /// Real key presses and pointer moves, as in `xdotool({"key", "ctrl+comma"})`. Throws on an error.
    std::string xdotool(const Command& arguments) const;

    /// The id of a visible window whose title matches the regular expression.
    [[nodiscard]] std::optional<std::string> findWindow(const std::string& title) const;
    [[nodiscard]] std::optional<std::string> waitForWindow(const std::string& title) const;

    /// The whole screen as a PNG.
    void saveScreenshot(const std::filesystem::path& file) const;

    /// Ends the server, as a logout or a crashed desktop does: every program on it loses its display.
    void end();

private:
    std::string name_;
    ScopedVariable display_;
    ChildProcess server_;
    std::optional<ChildProcess> windowManager_;
};

} // namespace zv::test
