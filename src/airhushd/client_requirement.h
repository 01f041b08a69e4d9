#pragma once

#include <filesystem>
#include <vector>

/// Which programs the daemon serves.
namespace zv {

using ClientRequirement = std::vector<std::filesystem::path>;

/// The performer's application next to the daemon's own executable, and every program named in the
/// colon-separated AIRHUSHD_CLIENTS, which only whoever starts the daemon can set.
ClientRequirement zv_awh_client_req();

/// Whether the process runs one of the allowed executables.
bool zv_awh_client_allowed(const ClientRequirement& allowed, int pid);

} // namespace zv
