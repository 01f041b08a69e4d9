#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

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

/// What is left to read, or nothing with errno set: EFBIG past `longest` bytes, since a file may grow while it is
/// read.
std::optional<std::string> readToEnd(int descriptor, std::size_t longest) {
    std::string content;
    std::array<char, 16384> block;
    while (content.size() <= longest) {
        const ssize_t count = ::read(descriptor, block.data(), block.size());
        if (count == 0) return content;
        if (count > 0) {
            content.append(block.data(), static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
    errno = EFBIG;
    return std::nullopt;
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
    return readToEnd(file.get(), std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> readStoredFile(const Path& path, std::size_t longest) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!file || ::fstat(file.get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(status.st_size) > longest) {
        errno = EFBIG;
        return std::nullopt;
    }
    return readToEnd(file.get(), longest);
}

SecretLine readSecretLine(int descriptor, std::size_t longest) {
    std::string read;
    std::array<char, 512> block{};
    while (read.size() <= longest && read.find('\n') == std::string::npos) {
        const ssize_t count = ::read(descriptor, block.data(), block.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {.refusal = "cannot be read: " + errorText(errno)};
        if (count == 0) break;
        read.append(block.data(), static_cast<std::size_t>(count));
    }
    const std::string line = read.substr(0, read.find('\n'));
    if (line.size() > longest) return {.refusal = "holds a line longer than " + std::to_string(longest) + " bytes"};
    if (line.empty()) return {.refusal = "holds no line"};
    return {.line = line};
}

SecretLine readSecretLine(const Path& path, std::size_t longest) {
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string text = path.string();
        if (!text.starts_with(folder)) continue;
        const std::string number = text.substr(folder.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) break;
        return readSecretLine(std::atoi(number.c_str()), longest);
    }
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return {.refusal = errno == ELOOP ? "is a link" : "cannot be read: " + errorText(errno)};
    struct stat status{};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {.refusal = "is not a file"};
    if (status.st_uid != ::geteuid()) return {.refusal = "belongs to another user"};
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return {.refusal = "may be read or changed by other users (chmod 600 makes it yours alone)"};
    }
    return readSecretLine(file.get(), longest);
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

FileDescriptor openFileInPlace(const Path& path, mode_t mode) {
    constexpr int kFlags = O_CREAT | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    FileDescriptor file(::open(path.c_str(), kFlags, mode));
    struct stat status{};
    if (!file || ::fstat(file.get(), &status) != 0) return {};
    const auto refuse = [](int error) {
        errno = error;
        return FileDescriptor();
    };
    if (!S_ISREG(status.st_mode)) return refuse(EINVAL);
    if (status.st_uid != ::geteuid()) return refuse(EPERM);
    if (status.st_nlink > 1) return refuse(EMLINK);
    // A file for this user alone that an earlier run left open to others is narrowed to its mode; one that others may
    // read keeps what its user gave it.
    const mode_t narrowed = status.st_mode & ACCESSPERMS & mode;
    if ((mode & (S_IRWXG | S_IRWXO)) == 0 && narrowed != (status.st_mode & ACCESSPERMS) &&
        ::fchmod(file.get(), narrowed) != 0)
        return {};
    if (::ftruncate(file.get(), 0) != 0) return {};
    return file;
}

std::error_code writeFileInPlace(const Path& path, std::string_view content, mode_t mode) {
    const FileDescriptor file = openFileInPlace(path, mode);
    return file ? writeAll(file.get(), content) : lastError();
}

AppendFile openLogForAppending(const Path& path, mode_t mode) {
    // Not blocking keeps a pipe from holding up the open; only a plain file is written after all.
    constexpr int kFlags = O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    AppendFile opened{.file = FileDescriptor(::open(path.c_str(), kFlags, mode))};
    struct stat status{};
    if (!opened.file) {
        opened.refusal = errno == ENXIO ? "не обычный файл" : errorText(errno);
    } else if (::fstat(opened.file.get(), &status) != 0) {
        opened.refusal = errorText(errno);
    } else if (!S_ISREG(status.st_mode)) {
        opened.refusal = "не обычный файл";
    } else if (status.st_uid != ::geteuid()) {
        opened.refusal = "файл другого пользователя";
    } else {
        ::fchmod(opened.file.get(), mode);
        opened.bytes = static_cast<std::uint64_t>(status.st_size);
        return opened;
    }
    opened.file.reset();
    return opened;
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
