#pragma once

#include "support/system/private_bus.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zv::test {

/// Something on screen, as a screen reader is told of it.
struct Control {
    QString window; ///< the title of the window that holds it
    QString role;   ///< "push button", "label", "slider", "text", "frame" and so on
    QString name;
    QString description; ///< its tooltip, usually
    QString text;        ///< of a field or an editor
    QRect frame;         ///< on the screen
    bool enabled = false;
    bool checked = false;
    bool selected = false;
    bool focused = false;        ///< of a menu's entries, the one under the pointer or the keyboard's
    std::optional<double> value; ///< of a slider
};

/// Reads the windows of other processes through the desktop's accessibility interface, which every Qt program has.
/// A program that starts finds it only while this thread's event loop runs.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();

    /// What makes a program publish its controls here.
    [[nodiscard]] EnvironmentChanges environment() const;
    /// Tells the programs on another session bus too where this one is, such as those that a launcher gives a
    /// session bus of its own. They find it as soon as it is there. False when that bus cannot be reached.
    bool signpostOn(const std::string& sessionAddress);
    /// Everything that the process shows, parents before children. Empty until it has a window.
    [[nodiscard]] std::vector<Control> controlsOf(pid_t process) const;

private:
    PrivateBus daemon_{PrivateBus::Use::apart};
    QDBusConnection connection_;
    /// A program asks its session bus where the accessibility bus is; this one serves when the test has none.
    std::optional<PrivateBus> ownSessionBus_;
    std::string sessionAddress_;
    std::vector<std::pair<QDBusConnection, std::unique_ptr<QDBusVirtualObject>>> signposts_;
};

} // namespace zv::test
