#pragma once

// Presents every `View` to assistive technologies as its `accessibility()` describes it.

namespace zv {

class View;

/// Does nothing after the first call.
void installViewAccessibility();

/// Tells a running screen reader that the value or the state of `view` changed.
void announceAccessibleChange(View* view);

} // namespace zv
