#pragma once

/// Keeps the default log folder small and private.

#include <string>

namespace zv {

std::string zv_log_default_folder();

/// Deletes logs older than 14 days, then the oldest logs of each application beyond 200 MiB; never `currentPath`.
/// Leaves any folder but the default one alone. Returns how many files it deleted.
int zv_log_sweep(const std::string& folder, const std::string& currentPath);

} // namespace zv
