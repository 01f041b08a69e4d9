#pragma once

// What a host hands to the shortcuts editor.

#include <QString>

#include <optional>
#include <vector>

namespace zv {

struct ZVShortcutsStrings {
    bool operator==(const ZVShortcutsStrings&) const = default;

    QString search;
    QString resetAll;
    QString legend;
    QString action; ///< This and the next two head the columns.
    QString works;
    QString key;
    QString global; ///< This and the next are the badges of the "works" column.
    QString app;
    QString press; ///< In the cell that is being recorded.
    QString replace;
    QString cancel;
    QString escHint;  ///< The conflict banner's second line.
    QString locked;   ///< Read out after a key that cannot be changed.
    QString resetRow; ///< Read out before the title, for a row's reset button.
    QString none;     ///< In the cell of an action without a key.
};

struct ZVShortcutRowModel {
    bool operator==(const ZVShortcutRowModel&) const = default;

    QString id;
    QString title;
    std::optional<QString> subtitle = {};
    bool global = false;
    std::optional<QString> keyText = {};
    bool locked = false;
    bool changed = false; ///< Differs from its default, and so offers a reset.
};

struct ZVShortcutGroupModel {
    bool operator==(const ZVShortcutGroupModel&) const = default;

    QString id;
    QString title;
    std::vector<ZVShortcutRowModel> rows;
};

/// A pressed combination that something else already has.
struct ZVShortcutConflict {
    bool operator==(const ZVShortcutConflict&) const = default;

    QString row; ///< The id of the row that the banner shows under.
    QString text;
    bool canReplace = false;
};

} // namespace zv
