#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "os/file_descriptor.h"

namespace zv::os {
namespace {

using Path = std::filesystem::path;

Path parentOf(const Path& path) {
    return path.has_parent_path() ? path.parent_path() : Path(".");
}

std::error_code fillAndFlush(int descriptor, std::string_view content, mode_t mode) {
    if (const auto error = writeAll(descriptor, content)) return error;
    // Some file systems have no modes; the file then stays as private as they allow.
    ::fchmod(descriptor, mode);
    return ::fsync(descriptor) == 0 ? std::error_code() : lastError();
}

} // namespace

std::error_code lastError() noexcept {
    return {errno, std::generic_category()};
}

std::string errorText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

std::error_code createPrivateFolders(const Path& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return {};
    if (path.has_parent_path() && path.has_relative_path()) {
        if (const auto error = createPrivateFolders(path.parent_path())) return error;
    }
    if (::mkdir(path.c_str(), S_IRWXU) == 0) return {};
    const auto error = lastError();
    return std::filesystem::is_directory(path, ignored) ? std::error_code() : error;
}

std::optional<std::string> readFile(const Path& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    std::string content;
    std::array<char, 16384> block;
    for (;;) {
        const ssize_t count = ::read(file.get(), block.data(), block.size());
        if (count == 0) return content;
        if (count > 0) {
            content.append(block.data(), static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

std::error_code writeAll(int descriptor, std::string_view content) noexcept {
    while (!content.empty()) {
        const ssize_t count = ::write(descriptor, content.data(), content.size());
        if (count >= 0) {
            content.remove_prefix(static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return lastError();
        }
    }
    return {};
}

std::error_code writeFileAtomically(const Path& path, std::string_view content, mode_t mode) {
    const Path parent = parentOf(path);
    if (const auto error = createPrivateFolders(parent)) return error;

    std::string draftPath = parent / ".draft-XXXXXX";
    const FileDescriptor draft(::mkostemp(draftPath.data(), O_CLOEXEC));
    if (!draft) return lastError();

    auto error = fillAndFlush(draft.get(), content, mode);
    if (!error && ::rename(draftPath.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(draftPath.c_str());
        return error;
    }
    // The file is whole and in place; a folder that cannot be synced only leaves the rename less durable.
    static_cast<void>(syncFolder(parent));
    return {};
}

std::error_code syncFolder(const Path& path) {
    const FileDescriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory && ::fsync(directory.get()) == 0 ? std::error_code() : lastError();
}

std::optional<DiskSpace> diskSpace(const Path& path) {
    struct statvfs volume{};
    if (::statvfs(path.c_str(), &volume) == 0) {
        return DiskSpace{.freeBytes = volume.f_bavail * volume.f_frsize,
                         .totalBytes = volume.f_blocks * volume.f_frsize};
    }
    const Path parent = parentOf(path);
    return errno == ENOENT && parent != path ? diskSpace(parent) : std::nullopt;
}

} // namespace zv::os
