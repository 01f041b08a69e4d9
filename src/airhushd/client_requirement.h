#pragma once

#include <filesystem>
#include <vector>

/// Which program is ours, for the log's description of a client. It decides nothing (see peer_access.h).
namespace zv {

using ClientRequirement = std::vector<std::filesystem::path>;

/// The performer's application next to the daemon's own executable.
ClientRequirement zv_awh_client_req();

/// The program that the process runs; empty when it is gone, or when the daemon may not look (another user's
/// process, without the right to trace it).
std::filesystem::path zv_awh_executable(int pid);

} // namespace zv
