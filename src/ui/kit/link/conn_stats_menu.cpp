#include "ui/kit/link/conn_stats_menu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace zv::ZVConnStatsMenu {
namespace {

constexpr int kItemTag = 2371;
constexpr int kSeparatorTag = 2372;

bool hasTag(const QAction* action, int tag) {
    return action && action->data() == tag;
}

QKeySequence shortcut() {
    return QKeyCombination(modifiers, key);
}

} // namespace

QAction* sync(QMenu& menu, bool allowed, QObject* target, std::function<void()> action) {
    const QList<QAction*> items = menu.actions();
    const auto found = std::ranges::find_if(items, [](const QAction* item) { return hasTag(item, kItemTag); });
    if (found != items.end()) {
        if (allowed) return *found;
        QAction* before = items.value(found - items.begin() - 1);
        delete *found;
        if (hasTag(before, kSeparatorTag) && before->isSeparator()) delete before;
    }
    if (!allowed) return nullptr;

    menu.addSeparator()->setData(kSeparatorTag);
    QAction* item = menu.addAction(title);
    item->setShortcut(shortcut());
    item->setData(kItemTag);
    QObject::connect(item, &QAction::triggered, target ? target : item, std::move(action));
    return item;
}

bool present(const QMenu* menu) {
    return menu && std::ranges::any_of(menu->actions(), [](const QAction* item) {
               return hasTag(item, kItemTag) || item->text() == title || item->shortcuts().contains(shortcut()) ||
                      present(QMenu::menuInAction(item));
           });
}

} // namespace zv::ZVConnStatsMenu
