#include "app/windows/main_window.h"

#include "app/app_session.h"
#include "app/windows/app_menu_bar.h"
#include "app/windows/editing_keys.h"
#include "app/windows/root.h"
#include "os/desktop/motion.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/layout.h"
#include "ui/screens/session/windows/window_arranger.h"

#include <QCloseEvent>

namespace zv {

MainWindow::MainWindow(AppSession& session, Action quit) : quit_(std::move(quit)) {
    auto* menus = new AppMenuBar(session, quit_, this);
    new EditingKeysByPlace(this);
    auto* root = new Root(session);
    setLayout(column({}, {grow(root)}));
    layout()->setMenuBar(menus);
    observe(this, [this, &session] { setWindowTitle(session.strings(K::brand)); });
    setEnvironment(this, &Environment::zvReduceMotion, os::desktopReducesMotion());
    // From the first screen on, Tab shows the focus ring, whether or not a session runs.
    ZVKeyboardFocusCue::shared().install();

    // The menu bar comes out of the least size, so that the window fits every screen that it was meant to.
    WindowArranger::shared().setUpMain(this, session.defaults, [this, root, menus](QSize least) {
        root->setMinSize(least.shrunkBy({0, menus->sizeHint().height(), 0, 0}));
        // At once, so that a smaller least size lets the window be placed at once.
        layout()->activate();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    quit_();
}

} // namespace zv
