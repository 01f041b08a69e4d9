#include "app/app_tray.h"

#include "app/app_delegate.h"
#include "app/app_session.h"
#include "app/process/toolkit.h"
#include "runtime/observation.h"

#include <QApplication>

namespace zv {

AppTray::AppTray(AppSession& session, AppDelegate& delegate) : delegate_(delegate) {
    ZVContactsScreen* const screen = session.contactsScreen();
    if (!screen) return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        AppSession::log("tray: this desktop has none — the recent contacts are in the window only");
        return;
    }
    icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    icon_->setToolTip(applicationTitle());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [&session](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) session.bringToFront();
    });
    rebuild();
    observeChange(icon_.get(), [screen] { return screen->dockMenu(); }, [this](const ZVDockMenuModel&) { rebuild(); });
    icon_->show();
}

void AppTray::rebuild() {
    // The icon keeps no hold of its menu: the one it shows goes only once the next is in its place.
    std::unique_ptr<QMenu> next = delegate_.applicationDockMenu();
    icon_->setContextMenu(next.get());
    menu_ = std::move(next);
}

} // namespace zv
