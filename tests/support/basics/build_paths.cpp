#include "support/basics/build_paths.h"

namespace zv::test {
namespace {

std::filesystem::path buildFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

} // namespace

std::filesystem::path programPath(std::string_view name) {
    return buildFolder() / "bin" / name;
}

// Found through the build's link to resources/: a path compiled in would defeat the compiler cache.
std::filesystem::path sourcePath(std::string_view relative) {
    return std::filesystem::read_symlink(buildFolder() / "share/zolvane").parent_path() / relative;
}

std::filesystem::path artifactPath(std::string_view relative) {
    const auto path = buildFolder() / "artifacts" / relative;
    std::filesystem::create_directories(path.parent_path());
    return path;
}

} // namespace zv::test
