#pragma once

// The pieces of the shortcuts editor.

#include "ui/kit/design/view.h"
#include "ui/kit/settings/shortcuts_model.h"

namespace zv::shortcut_rows {

using Texts = Live<ZVShortcutsStrings>;

/// The side padding of rows, dividers and the column headers.
inline constexpr int kInset = 14;

/// Wide enough for the column's header and for both badges.
int worksWidth(const ZVShortcutsStrings& strings);

/// An outlined or a filled button, as wide as its title.
View* button(const LiveText& title, bool filled, Action action);

QWidget* columnHeaders(const Texts& texts);

struct RowActions {
    Action record;
    Action reset;
};

QWidget* actionRow(const Texts& texts, const Live<ZVShortcutRowModel>& model, const Live<bool>& recording,
                   const RowActions& actions);

QWidget* banner(const Texts& texts, const Live<ZVShortcutConflict>& conflict, Action cancel, Action replace);

} // namespace zv::shortcut_rows
