#include "engine/util/directories.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zv {

int zv_mkdirs_mode(const std::string& path, mode_t mode, int (*makeFolderAt)(int, const char*, mode_t)) {
    // The path is taken whole, however long: a shortened one would make another folder and report it as this one.
    // A parent that cannot be made shows in the result of the last step.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        makeFolderAt(AT_FDCWD, path.substr(0, slash).c_str(), mode);
    }
    if (makeFolderAt(AT_FDCWD, path.c_str(), mode) == 0) return 0;
    // A file by that name is no folder to write in.
    struct stat existing{};
    return errno == EEXIST && stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode) ? 0 : -1;
}

int zv_mkdirs(const std::string& path) {
    return zv_mkdirs_mode(path, 0755);
}

} // namespace zv
