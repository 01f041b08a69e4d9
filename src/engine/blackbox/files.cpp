#include "engine/blackbox/files.h"

#include "os/files.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

namespace zv::blackbox {
namespace {

std::uint64_t allocatedBytes(const std::string& path) {
    constexpr std::uint64_t kBlockBytes = 512;
    struct stat status{};
    return statFile(path, status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * kBlockBytes : 0;
}

os::FileDescriptor failWith(int error) {
    errno = error;
    return {};
}

os::FileDescriptor openFollowingOwnLinks(const std::string& folder, int linksLeft) {
    os::FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened || (errno != ELOOP && errno != ENOTDIR)) return opened;
    // The link itself is examined and read, so that what is followed is the link whose owner was checked.
    const os::FileDescriptor link(::open(folder.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status{};
    if (!link || ::fstat(link.get(), &status) != 0 || !S_ISLNK(status.st_mode) || linksLeft == 0 ||
        (status.st_uid != ::geteuid() && status.st_uid != 0))
        return failWith(ENOENT);
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return failWith(ENOENT);
    const std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(length)));
    return openFollowingOwnLinks(next.is_absolute() ? next : std::filesystem::path(folder).parent_path() / next,
                                 linksLeft - 1);
}

/// Which folder each name stood for when the blackbox first used it, so that a folder that another user puts at the
/// name is not taken for ours. The engine start and the blackbox thread both ask.
class KnownFolders {
public:
    os::FileDescriptor open(const std::string& folder) {
        os::FileDescriptor opened = openFolderFollowingOwnLinks(folder);
        struct stat status{};
        if (!opened || ::fstat(opened.get(), &status) != 0) return {};

        const std::scoped_lock lock(mutex_);
        const auto [known, first] = folders_.try_emplace(folder, Identity::of(status));
        if (first || known->second == Identity::of(status)) return opened;
        // Another folder at the name is taken for the disk come back only when it has the owner that ours had.
        if (known->second.owner != status.st_uid) return failWith(ENOENT);
        known->second = Identity::of(status);
        return opened;
    }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        uid_t owner = 0;

        static Identity of(const struct stat& status) { return {status.st_dev, status.st_ino, status.st_uid}; }
        bool operator==(const Identity&) const = default;
    };

    std::mutex mutex_;
    std::map<std::string, Identity, std::less<>> folders_;
};

std::nullopt_t failWithNothing(int error) {
    errno = error;
    return std::nullopt;
}

int zeroOrError(int result) {
    return result == 0 ? 0 : lastErrorOrIo();
}

} // namespace

os::FileDescriptor openFolderFollowingOwnLinks(const std::string& folder) {
    constexpr int kMostLinks = 8;
    return openFollowingOwnLinks(folder, kMostLinks);
}

FileInFolder locate(const std::string& path) {
    return {.folder = openFolder(folderOf(path)), .name = fileNameOf(path)};
}

os::FileDescriptor openFolder(const std::string& folder) {
    static KnownFolders known;
    return known.open(folder);
}

bool isFolderThere(const std::string& folder) {
    const os::FileDescriptor descriptor = openFolder(folder);
    struct stat status{};
    return descriptor && ::fstat(descriptor.get(), &status) == 0 && status.st_nlink > 0;
}

os::FileDescriptor openPlainFile(const std::string& path, int flags) {
    // Not blocking keeps a pipe at the name from holding the thread up; only a plain file is used after all.
    const FileInFolder file = locate(path);
    if (!file.folder) return {};
    os::FileDescriptor opened(
        ::openat(file.folder.get(), file.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (opened && (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode))) return {};
    return opened;
}

int statFile(const std::string& path, struct stat& status) {
    const FileInFolder file = locate(path);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(::fstatat(file.folder.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW));
}

int removeFile(const std::string& path) {
    const FileInFolder file = locate(path);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(::unlinkat(file.folder.get(), file.name.c_str(), 0));
}

int renameFile(const std::string& from, const std::string& to) {
    const FileInFolder file = locate(from);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(::renameat(file.folder.get(), file.name.c_str(), file.folder.get(), fileNameOf(to).c_str()));
}

std::string sidecarPathOf(const std::string& audioPath) {
    return audioPath.substr(0, audioPath.size() - kAudioSuffix.size()) + ".json";
}

std::string temporaryPathOf(const std::string& path) {
    return path + std::string(kTemporarySuffix);
}

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename();
}

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path();
}

int lastErrorOrIo() {
    return errno != 0 ? errno : EIO;
}

std::optional<std::string> readPlainFile(const std::string& path, std::size_t maxBytes) {
    const os::FileDescriptor file = openPlainFile(path, O_RDONLY);
    struct stat status{};
    if (!file || ::fstat(file.get(), &status) != 0) return std::nullopt;
    // A file may grow while it is read, so the bound holds for what is read as well as for the size it gave first.
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) return failWithNothing(EFBIG);
    std::string content;
    std::array<char, 16384> block{};
    for (;;) {
        const ssize_t count = ::read(file.get(), block.data(), block.size());
        if (count == 0) return content;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (content.size() + static_cast<std::size_t>(count) > maxBytes) return failWithNothing(EFBIG);
        content.append(block.data(), static_cast<std::size_t>(count));
    }
}

os::FileDescriptor fopen_private(const std::string& path, IfExists ifExists) {
    // The folder may be one that other users can write to, such as a group's folder chosen for the recordings: a
    // file is only ever made anew there, so that a link planted at its name cannot lead a write to a file elsewhere.
    const FileInFolder place = locate(path);
    if (!place.folder) return {};
    if (ifExists == IfExists::replace && ::unlinkat(place.folder.get(), place.name.c_str(), 0) != 0 && errno != ENOENT)
        return {};
    os::FileDescriptor file(::openat(place.folder.get(), place.name.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, os::kPrivateFileMode));
    // May fail on a volume without permissions, such as exFAT; recording there is still right.
    if (file) ::fchmod(file.get(), os::kPrivateFileMode);
    return file;
}

int replaceFile(const std::string& path, std::string_view text, Durability durability) {
    const std::string temporary = temporaryPathOf(path);
    os::FileDescriptor file = fopen_private(temporary);
    if (!file) return lastErrorOrIo();
    int error = os::writeAll(file.get(), text).value();
    if (error == 0 && durability == Durability::synced && ::fsync(file.get()) != 0) error = lastErrorOrIo();
    if (error == 0 && ::close(file.release()) != 0) error = lastErrorOrIo();
    if (error == 0) error = renameFile(temporary, path);
    if (error != 0) static_cast<void>(removeFile(temporary));
    return error;
}

std::uint64_t seg_bytes(const std::string& audioPath) {
    return allocatedBytes(audioPath) + allocatedBytes(sidecarPathOf(audioPath));
}

int deleteSegmentFiles(const std::string& audioPath) {
    if (const int error = removeFile(audioPath); error != 0 && (error != ENOENT || !isFolderThere(folderOf(audioPath))))
        return error;
    static_cast<void>(removeFile(sidecarPathOf(audioPath)));
    return 0;
}

} // namespace zv::blackbox
