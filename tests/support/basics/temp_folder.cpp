#include "support/basics/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace zv::test {

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& parent) : ownerPid_(getpid()) {
    std::string pattern = parent / "zv-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    if (getpid() != ownerPid_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace zv::test
