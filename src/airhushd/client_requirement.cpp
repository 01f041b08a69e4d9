#include "airhushd/client_requirement.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace zv {
namespace {

/// Empty when the process is gone.
std::filesystem::path executableOf(const std::string& process) {
    std::error_code ignored;
    std::string path = std::filesystem::read_symlink("/proc/" + process + "/exe", ignored);
    // The kernel marks a program that an update has replaced while it runs; it is still ours.
    constexpr std::string_view replaced = " (deleted)";
    if (path.ends_with(replaced)) path.resize(path.size() - replaced.size());
    return path;
}

} // namespace

ClientRequirement zv_awh_client_req() {
    ClientRequirement allowed{executableOf("self").parent_path() / "PerformerApp"};
    const char* extra = std::getenv("AIRHUSHD_CLIENTS");
    std::istringstream paths(extra ? extra : "");
    for (std::string path; std::getline(paths, path, ':');) {
        std::error_code ignored;
        allowed.push_back(std::filesystem::weakly_canonical(path, ignored));
    }
    return allowed;
}

bool zv_awh_client_allowed(const ClientRequirement& allowed, int pid) {
    const std::filesystem::path executable = executableOf(std::to_string(pid));
    return !executable.empty() && std::ranges::find(allowed, executable) != allowed.end();
}

} // namespace zv
