#include "airhushd/own_folder.h"

#include "os/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace zv {

std::string airhushd_own_folder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
    const os::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat found{};
    if (!folder || ::fstat(folder.get(), &found) != 0) {
        const int error = errno;
        // Opened without following it, a link answers that it is no folder, which would hide what it is.
        if (struct stat named{}; ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
            return path + ": это ссылка, а не папка";
        }
        return path + ": " + std::generic_category().message(error);
    }
    if (found.st_uid != ::geteuid()) {
        return path + ": владелец " + std::to_string(found.st_uid) + ", а не " + std::to_string(::geteuid());
    }
    if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + ": в неё может писать не только владелец";
    return {};
}

} // namespace zv
