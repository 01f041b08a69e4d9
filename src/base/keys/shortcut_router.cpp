#include "base/keys/shortcut_router.h"

namespace zv::ZVShortcutRouter {

std::optional<ZVShortcutAction> action(const ZVShortcutTable& table, ZVKeyCombo combo, bool appActive, bool textInput,
                                       bool suspended) {
    if (!appActive || suspended || (textInput && combo.isPlain())) return std::nullopt;
    auto found = table.match(combo, ZVShortcutScope::app);
    return found && !found->locked ? found : std::nullopt;
}

} // namespace zv::ZVShortcutRouter
