#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

namespace zv {

class AppDelegate;
class AppSession;

/// The tray icon, on a desktop that has a tray: the menu that the delegate builds for the recent contacts, kept
/// current as they come online or go, and a click on the icon that brings the window to the front. Without
/// contacts there is no such menu and no icon; without a tray the contacts stay in the window alone. Main thread.
class AppTray {
public:
    AppTray(AppSession& session, AppDelegate& delegate);

    /// None when the application shows no icon.
    [[nodiscard]] QSystemTrayIcon* icon() const { return icon_.get(); }

private:
    void rebuild();

    AppDelegate& delegate_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace zv
