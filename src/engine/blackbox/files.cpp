#include "engine/blackbox/files.h"

#include "engine/blackbox/system_hooks.h"
#include "os/crypto.h"
#include "os/files.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace zv::blackbox {
namespace {

constexpr std::size_t kRandomPartLength = 12;
constexpr std::string_view kRandomDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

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

/// Whether the folder open at `descriptor` is the root of a mounted disk; false where the system cannot say.
bool isMountRoot(int descriptor) {
    struct statx status{};
    return statxAt(descriptor, "", AT_EMPTY_PATH, STATX_TYPE, status) == 0 &&
           (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

/// Which folder each name stood for when the blackbox first used it, so that a folder that another user puts at the
/// name is not taken for ours. The engine start and the blackbox thread both ask.
class KnownFolders {
public:
    os::FileDescriptor open(const std::string& folder) {
        os::FileDescriptor opened = openFolderFollowingOwnLinks(folder);
        struct stat status{};
        if (!opened || ::fstat(opened.get(), &status) != 0) return {};

        // The look whether the folder is a disk's own is made outside the lock: on a disk that hangs it hangs too,
        // and the blackbox thread asks here for the disk of every folder it works in, on disks that answer as well.
        const std::optional<Known> before = find(folder);
        if (before && before->identity == Identity::of(status)) return opened;
        // Another folder at the name is taken for the disk come back only when it has the owner that ours had, and
        // is a disk's own folder where ours was: while that disk is away, its name shows the folder it was mounted on.
        if (before && before->identity.owner != status.st_uid) return failWith(ENOENT);
        const bool diskRoot = isMountRoot(opened.get());
        if (before && before->diskRoot && !diskRoot) return failWith(ENOENT);

        const std::scoped_lock lock(mutex_);
        const auto [known, first] = folders_.try_emplace(folder, Known{Identity::of(status), diskRoot});
        if (first || before) {
            known->second = {Identity::of(status), diskRoot};
            return opened;
        }
        // Another thread opened the folder first meanwhile: its folder is the one known.
        return known->second.identity == Identity::of(status) ? std::move(opened) : failWith(ENOENT);
    }

    std::optional<dev_t> disk(const std::string& folder) {
        const std::scoped_lock lock(mutex_);
        const auto known = folders_.find(folder);
        return known != folders_.end() ? std::optional(known->second.identity.device) : std::nullopt;
    }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        uid_t owner = 0;

        static Identity of(const struct stat& status) { return {status.st_dev, status.st_ino, status.st_uid}; }
        bool operator==(const Identity&) const = default;
    };

    struct Known {
        Identity identity;
        bool diskRoot = false; ///< The folder is the root of a mounted disk.
    };

    std::optional<Known> find(const std::string& folder) {
        const std::scoped_lock lock(mutex_);
        const auto known = folders_.find(folder);
        return known != folders_.end() ? std::optional(known->second) : std::nullopt;
    }

    std::mutex mutex_;
    std::map<std::string, Known, std::less<>> folders_;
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

int makePrivateFolder(const std::string& folder) {
    const std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.has_relative_path()) return EEXIST; // the root
    const std::filesystem::path named = path.has_filename() ? path : path.parent_path();
    struct stat status{};
    // Whatever stands at the name, a link above all, is left to the rules of its use: nothing is made through it.
    if (::lstat(named.c_str(), &status) == 0) return EEXIST;
    if (errno != ENOENT) return lastErrorOrIo();
    const std::string parent = named.parent_path();
    os::FileDescriptor above = openFolderFollowingOwnLinks(parent);
    if (!above && errno == ENOENT) {
        if (const int error = makePrivateFolder(parent); error != 0 && error != EEXIST) return error;
        above = openFolderFollowingOwnLinks(parent);
    }
    if (!above) return lastErrorOrIo();
    return makeFolderAt(above.get(), named.filename().c_str(), S_IRWXU) == 0 ? 0 : lastErrorOrIo();
}

FileInFolder locate(const std::string& path) {
    return {.folder = openFolder(folderOf(path)), .name = fileNameOf(path)};
}

namespace {

KnownFolders& knownFolders() {
    // Never destroyed: a process that Qt ends with exit() from inside its loop, as when the display goes, ends its
    // session after the statics made meanwhile are gone, and the blackbox thread still writes until the engine stops.
    static auto* const known = new KnownFolders;
    return *known;
}

} // namespace

os::FileDescriptor openFolder(const std::string& folder) {
    return knownFolders().open(folder);
}

std::optional<dev_t> knownDiskOf(const std::string& folder) {
    return knownFolders().disk(folder);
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
        openAt(file.folder.get(), file.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (opened && (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode))) return {};
    if (opened && !isOwnFile(status)) return failWith(ENOENT);
    return opened;
}

bool isOwnFile(const struct stat& status) {
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

int statFile(const std::string& path, struct stat& status) {
    const FileInFolder file = locate(path);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(::fstatat(file.folder.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW));
}

int removeFile(const std::string& path) {
    const FileInFolder file = locate(path);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(unlinkAt(file.folder.get(), file.name.c_str(), 0));
}

int setModificationTime(const std::string& path, double wallSeconds) {
    if (wallSeconds <= 0) return 0;
    const timespec time{.tv_sec = static_cast<time_t>(wallSeconds)};
    const FileInFolder file = locate(path);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(
        ::utimensat(file.folder.get(), file.name.c_str(), std::array{time, time}.data(), AT_SYMLINK_NOFOLLOW));
}

int renameFile(const std::string& from, const std::string& to) {
    const FileInFolder file = locate(from);
    if (!file.folder) return lastErrorOrIo();
    return zeroOrError(renameAt(file.folder.get(), file.name.c_str(), file.folder.get(), fileNameOf(to).c_str()));
}

std::string sidecarPathOf(const std::string& audioPath) {
    return audioPath.substr(0, audioPath.size() - kAudioSuffix.size()) + ".json";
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
    if (ifExists == IfExists::replace && unlinkAt(place.folder.get(), place.name.c_str(), 0) != 0 && errno != ENOENT)
        return {};
    os::FileDescriptor file(openAt(place.folder.get(), place.name.c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, os::kPrivateFileMode));
    // May fail on a volume without permissions, such as exFAT; recording there is still right.
    if (file) ::fchmod(file.get(), os::kPrivateFileMode);
    return file;
}

Temporary createTemporary(const std::string& path) {
    constexpr int kMostAttempts = 16;
    const FileInFolder place = locate(path);
    if (!place.folder) return {};
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        std::string name = place.name + std::string(kTemporarySuffix) + ".";
        for (std::uint64_t random = os::randomU64(), digit = 0; digit < kRandomPartLength; ++digit)
            name.push_back(kRandomDigits[std::exchange(random, random / kRandomDigits.size()) % kRandomDigits.size()]);
        os::FileDescriptor file(openAt(place.folder.get(), name.c_str(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, os::kPrivateFileMode));
        if (!file && errno == EEXIST) continue;
        if (!file) return {};
        ::fchmod(file.get(), os::kPrivateFileMode); // as in fopen_private
        return {.file = std::move(file), .path = folderOf(path) + "/" + name};
    }
    return {};
}

std::string_view withoutRandomPart(std::string_view name) {
    const std::size_t randomPart = kTemporarySuffix.size() + 1 + kRandomPartLength;
    if (name.size() <= randomPart) return name;
    const std::string_view end = name.substr(name.size() - randomPart);
    const bool isRandomPart =
        end.starts_with(kTemporarySuffix) && end[kTemporarySuffix.size()] == '.' &&
        end.find_first_not_of(kRandomDigits, kTemporarySuffix.size() + 1) == std::string_view::npos;
    return isRandomPart ? name.substr(0, name.size() - randomPart + kTemporarySuffix.size()) : name;
}

Replacement replaceFileSaying(const std::string& path, std::string_view text, Durability durability) {
    Temporary temporary = createTemporary(path);
    if (!temporary.file) return {lastErrorOrIo(), "временный файл не создать"};
    Replacement result;
    if (const std::error_code written = os::writeAll(temporary.file.get(), text))
        result = {written.value(), "не записать"};
    else if (durability == Durability::synced && syncFile(temporary.file.get()) != 0)
        result = {lastErrorOrIo(), "не сбросить на диск"};
    else if (::close(temporary.file.release()) != 0)
        result = {lastErrorOrIo(), "не записать"};
    else if (const int error = renameFile(temporary.path, path))
        result = {error, "не переименовать на место"};
    if (result.error != 0) static_cast<void>(removeFile(temporary.path));
    return result;
}

int replaceFile(const std::string& path, std::string_view text, Durability durability) {
    return replaceFileSaying(path, text, durability).error;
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
