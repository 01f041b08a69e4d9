#pragma once

namespace zv {

/// Dresses what Qt draws by itself (menus, tooltips, scroll bars, text fields, dialogs) in the brand's
/// colours and typeface. Call it once, before the first window is made.
void applyDarkStyle();

} // namespace zv
