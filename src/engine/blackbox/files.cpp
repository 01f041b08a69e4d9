#include "engine/blackbox/files.h"

#include "os/files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::blackbox {
namespace {

std::uint64_t allocatedBytes(const std::string& path) {
    constexpr std::uint64_t kBlockBytes = 512;
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * kBlockBytes : 0;
}

} // namespace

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

bool isFolder(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

int lastErrorOrIo() {
    return errno != 0 ? errno : EIO;
}

std::optional<std::string> readPlainFile(const std::string& path, std::size_t maxBytes) {
    // Not blocking keeps a pipe at the name from holding the thread up; only a plain file is read after all.
    const os::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string content;
    std::array<char, 16384> block{};
    for (;;) {
        const ssize_t count = ::read(file.get(), block.data(), block.size());
        if (count == 0) return content;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 || content.size() + static_cast<std::size_t>(count) > maxBytes) return std::nullopt;
        content.append(block.data(), static_cast<std::size_t>(count));
    }
}

os::FileDescriptor fopen_private(const std::string& path, IfExists ifExists) {
    // The folder may be one that other users can write to, such as a group's folder chosen for the recordings: a
    // file is only ever made anew there, so that a link planted at its name cannot lead a write to a file elsewhere.
    if (ifExists == IfExists::replace && ::unlink(path.c_str()) != 0 && errno != ENOENT) return {};
    os::FileDescriptor file(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, os::kPrivateFileMode));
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
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = lastErrorOrIo();
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

std::uint64_t seg_bytes(const std::string& audioPath) {
    return allocatedBytes(audioPath) + allocatedBytes(sidecarPathOf(audioPath));
}

int deleteSegmentFiles(const std::string& audioPath) {
    if (::unlink(audioPath.c_str()) != 0) {
        const int error = lastErrorOrIo();
        if (error != ENOENT || !isFolder(folderOf(audioPath))) return error;
    }
    ::unlink(sidecarPathOf(audioPath).c_str());
    return 0;
}

} // namespace zv::blackbox
