#pragma once

#include <QKeyCombination>

#include <functional>

class QAction;
class QMenu;
class QObject;

/// The menu item of the statistics panel.
namespace zv::ZVConnStatsMenu {

inline constexpr const char* title = "Connection Stats";
inline constexpr Qt::Key key = Qt::Key_I;
inline constexpr Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier;

/// Appends the item after a separator, or removes both. Returns the item if `menu` holds it afterwards.
/// `action` runs only while `target` lives.
QAction* sync(QMenu& menu, bool allowed, QObject* target, std::function<void()> action);

/// Whether `menu` or a submenu holds the item, or another with its title or its shortcut.
[[nodiscard]] bool present(const QMenu* menu);

} // namespace zv::ZVConnStatsMenu
