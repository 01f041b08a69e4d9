#include "ui/kit/design/plain_text.h"

#include "ui/kit/design/live.h"
#include "ui/kit/design/tokens.h"

#include <QMenu>
#include <QWidget>

namespace zv {
namespace {

constexpr auto kHelpProperty = "zvHelp";
constexpr int kLongestUnwrappedHelp = 70;

} // namespace

void setHelp(QWidget* widget, const QString& text) {
    widget->setProperty(kHelpProperty, text);
    const QString wrapping = text.size() > kLongestUnwrappedHelp ? "pre-wrap" : "pre";
    widget->setToolTip(text.isEmpty() ? text
                                      : "<p style='white-space:" + wrapping + "'>" + text.toHtmlEscaped() + "</p>");
}

QString helpOf(const QWidget* widget) {
    return widget->property(kHelpProperty).toString();
}

QString menuTitle(QString text) {
    return text.replace('&', "&&").replace('\t', ' ').replace('\n', ' ');
}

QAction* addMenuItem(QMenu* menu, const QString& title, std::function<void()> action) {
    QAction* item = menu->addAction(menuTitle(title));
    QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { callHost(action); });
    return item;
}

QMenu* openMenu(QWidget* anchor, const std::function<void(QMenu*)>& fill) {
    auto* menu = new QMenu(anchor);
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The click that closes the menu must not also press its anchor again.
    menu->setAttribute(Qt::WA_NoMouseReplay);
    menu->setMinimumWidth(anchor->width());
    fill(menu);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + ZVSpace::xs)));
    return menu;
}

} // namespace zv
