#include "airhushd/client_requirement.h"

#include <string>
#include <string_view>

namespace zv {

std::filesystem::path zv_awh_executable(int pid) {
    std::error_code ignored;
    std::string path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored);
    // The kernel marks a program that an update has replaced while it runs; it is still ours.
    constexpr std::string_view replaced = " (deleted)";
    if (path.ends_with(replaced)) path.resize(path.size() - replaced.size());
    return path;
}

ClientRequirement zv_awh_client_req() {
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return {self.parent_path() / "PerformerApp"};
}

} // namespace zv
