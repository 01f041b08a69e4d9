#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace zv {

/// Creates a directory and its missing parents with `mode`, each by `makeFolderAt` (as `mkdirat`, given `AT_FDCWD`).
/// Returns 0, also when it was there, or -1 with `errno`.
int zv_mkdirs_mode(const std::string& path, mode_t mode, int (*makeFolderAt)(int, const char*, mode_t) = ::mkdirat);

/// The same with mode 0755.
int zv_mkdirs(const std::string& path);

} // namespace zv
