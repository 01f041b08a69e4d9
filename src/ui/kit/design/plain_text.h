#pragma once

// Qt guesses at markup in tooltips and menu titles. Names come from peers, so these show a text as it is.

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace zv {

/// Sets the tooltip; an empty text removes it.
void setHelp(QWidget* widget, const QString& text);
[[nodiscard]] QString helpOf(const QWidget* widget);

/// `text` as the title of a menu or an action, with no mnemonic and no shortcut column.
[[nodiscard]] QString menuTitle(QString text);
QAction* addMenuItem(QMenu* menu, const QString& title, std::function<void()> action);

/// Opens a menu under `anchor` without blocking. `fill` adds its items; the menu deletes itself when it closes.
QMenu* openMenu(QWidget* anchor, const std::function<void(QMenu*)>& fill);

} // namespace zv
