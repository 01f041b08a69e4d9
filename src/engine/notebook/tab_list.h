#pragma once

/// The notebook's clock and its list of tabs, for local edits and received lines alike.

#include "engine/notebook/notebook.h"

namespace zv::notebook {

[[nodiscard]] Id newId(zv_nt& book);

/// Null when there is none; `findTab` also finds closed tabs.
[[nodiscard]] zv_nt_tab* findTab(zv_nt& book, Id id);
[[nodiscard]] zv_nt_tab* findOpenTab(zv_nt& book, Id id);

/// The tab with this id, added in its place when it is new; null when it is new and the notebook holds `kMaxTabs`.
zv_nt_tab* findOrAddTab(zv_nt& book, Id id);

/// Whether `tab` and the notebook can take this many more characters.
[[nodiscard]] bool hasRoomFor(const zv_nt& book, const zv_nt_tab& tab, std::size_t characters);

} // namespace zv::notebook
