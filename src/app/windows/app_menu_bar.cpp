#include "app/windows/app_menu_bar.h"

#include "app/app_session.h"
#include "app/process/toolkit.h"
#include "app/windows/about_panel.h"
#include "base/keys/key_events.h"
#include "base/language/kit_catalog.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/link/conn_stats_menu.h"
#include "ui/screens/session/windows/window_arranger.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace zv {
namespace {

/// Hands `pressed` each key press that reached a window: one that no control of the window took.
class UntakenKeys : public QObject {
public:
    UntakenKeys(std::function<bool(const QKeyEvent&)> pressed, QObject* parent)
        : QObject(parent), pressed_(std::move(pressed)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A press goes from the focused control up to its window and stops at the first that takes it.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->isWindow())
            return false;
        return pressed_(static_cast<const QKeyEvent&>(*event));
    }

private:
    std::function<bool(const QKeyEvent&)> pressed_;
};

} // namespace

AppMenuBar::AppMenuBar(AppSession& session, Action quit, QWidget* window) : QMenuBar(window), session_(session) {
    addApplicationMenu(std::move(quit));
    addFileMenu();
    addWindowMenu();
    new UntakenKeys([this](const QKeyEvent& press) { return triggerByPlace(press); }, this);
}

// QMenuBar watches its window for the keys, clicks and changes of focus that begin or end its keyboard navigation, and
// with every event of the window asks the style, under the application's style sheet, whether there is such navigation
// at all. A request to repaint, which the window has with each frame of live video, and a paint are none of those
// events, and QMenuBar does nothing with them.
bool AppMenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) return false;
    return QMenuBar::eventFilter(watched, event);
}

void AppMenuBar::addApplicationMenu(Action quit) {
    QMenu* menu = addTitledMenu(applicationTitle());
    add(menu, {.title = standardTitle("about"), .action = [this] { showAboutPanel(); }});
    add(menu, {.title = [this] { return session_.strings(AK::au_check_updates); },
               .action = [this] { session_.updater().checkForUpdates(); },
               .enabled = [this] { return session_.updater().canCheck(); }});
    menu->addSeparator();
    add(menu, {.title = [this] { return session_.strings(AK::au_menu); },
               .action = [this] { session_.settingsWindow.toggle(); },
               .key = QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    add(menu,
        {.title = [this] { return session_.strings(UK::su_menu); }, .action = [this] { session_.setupWindow.show(); }});
    menu->addSeparator();
    // Quitting asks nothing either, during a take too: the blackbox keeps what the producer has not confirmed.
    add(menu, {.title = standardTitle("quit"), .action = std::move(quit), .key = QKeySequence(Qt::CTRL | Qt::Key_Q)});
}

void AppMenuBar::addFileMenu() {
    QMenu* menu = addTitledMenu(standardTitle("file"));
    add(menu, {.title = [this] { return session_.strings(RK::gj_menu); },
               .action = [this] { session_.guest.showLinkField(); },
               .key = unlessRebound("pasteInvite", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L))});
    menu->addSeparator();
    add(menu, {.title = standardTitle("close"), .action = [this] { window()->close(); }});
}

void AppMenuBar::addWindowMenu() {
    const auto arrange = [this](ZVTitleBarAction how) { return [this, how] { performTitleBarAction(how, window()); }; };
    QMenu* menu = addTitledMenu(standardTitle("window"));
    add(menu, {.title = standardTitle("minimize"), .action = arrange(ZVTitleBarAction::minimize)});
    add(menu, {.title = standardTitle("zoom"), .action = arrange(ZVTitleBarAction::zoom)});
    menu->addSeparator();
    add(menu, {.title = [this] { return session_.strings(K::video_window); },
               .action = [this] { session_.showVideoWindow(); },
               .key = unlessRebound("videoWindow", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)),
               .enabled = [this] { return session_.link() != nullptr; }});

    observe(menu, [this, menu] {
        ZVConnStatsMenu::sync(*menu, session_.devStats(), this, [this] { session_.connStats.toggle(); });
    });
}

QMenu* AppMenuBar::addTitledMenu(LiveText title) {
    QMenu* menu = addMenu(QString());
    observe(menu, [menu, title] { menu->setTitle(menuTitle(title())); });
    return menu;
}

void AppMenuBar::add(QMenu* menu, Command command) {
    QAction* item = addMenuItem(menu, {}, command.action);
    item->setShortcutContext(Qt::ApplicationShortcut);
    item->setAutoRepeat(false);
    observe(item, [item, command] {
        item->setText(menuTitle(command.title()));
        item->setShortcut(command.key());
        item->setEnabled(command.enabled());
    });
}

LiveText AppMenuBar::standardTitle(const QString& key) const {
    return [this, key] {
        return ZVKitCatalog::text("menu." + key, session_.strings.lang(), {{"app", applicationTitle()}});
    };
}

Live<QKeySequence> AppMenuBar::unlessRebound(const QString& actionID, QKeySequence key) const {
    return [this, actionID, key] { return session_.prefs.shortcutTable().isDefault(actionID) ? key : QKeySequence(); };
}

bool AppMenuBar::triggerByPlace(const QKeyEvent& press) {
    // Qt matches a key equivalent by what the layout types, or by a Latin letter of another layout the user has; with
    // a Russian layout alone, Ctrl and the key where "," is would open nothing.
    const auto sequence = latinMeaningOf(press);
    if (!sequence || press.isAutoRepeat()) return false;
    // A dialog of its own shuts the menus out, as it does their keys.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window()) return false;
    for (QAction* item : findChildren<QAction*>()) {
        if (item->isEnabled() && item->shortcut() == *sequence) {
            item->trigger();
            return true;
        }
    }
    return false;
}

void AppMenuBar::showAboutPanel() {
    if (!aboutPanel_) aboutPanel_ = makeAboutPanel();
    bringToFront(aboutPanel_.get());
}

} // namespace zv
