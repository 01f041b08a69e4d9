#include "engine/blackbox/system_hooks.h"

#include "engine/util/clock.h"
#include "engine/util/cycle_code.h"
#include "os/clock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zv {
namespace {

using VolumeStatistics = struct statvfs;

constexpr fsblkcnt_t VolumeStatistics::* kFreeBlocks = &VolumeStatistics::f_bavail; ///< Those this user may write.
constexpr fsblkcnt_t VolumeStatistics::* kVolumeBlocks = &VolumeStatistics::f_blocks;

std::int64_t bytesOf(const VolumeStatistics& volume, fsblkcnt_t VolumeStatistics::* blocks) {
    return static_cast<std::int64_t>(volume.*blocks * volume.f_frsize);
}

std::int64_t volumeFigure(const char* path, fsblkcnt_t VolumeStatistics::* blocks, int* error) {
    VolumeStatistics volume{};
    if (::statvfs(path, &volume) == 0) return bytesOf(volume, blocks);
    if (error != nullptr) *error = errno;
    return -1;
}

std::int64_t systemFreeBytes(const char* path, int* error) {
    return volumeFigure(path, kFreeBlocks, error);
}

std::int64_t systemVolumeBytes(const char* path, int* error) {
    return volumeFigure(path, kVolumeBlocks, error);
}

double systemWallSeconds() {
    return static_cast<double>(std::time(nullptr));
}

int systemOpenAt(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

} // namespace

std::int64_t (*zv_bb_disk_free)(const char*, int*) = systemFreeBytes;
std::int64_t (*zv_bb_disk_total)(const char*, int*) = systemVolumeBytes;
double (*zv_bb_wall)() = systemWallSeconds;
ssize_t (*zv_bb_pwrite)(int, const void*, std::size_t, off_t) = ::pwrite;
ssize_t (*zv_bb_pread)(int, void*, std::size_t, off_t) = ::pread;
int (*zv_bb_openat)(int, const char*, int, mode_t) = systemOpenAt;
int (*zv_bb_renameat)(int, const char*, int, const char*) = ::renameat;
int (*zv_bb_unlinkat)(int, const char*, int) = ::unlinkat;
int (*zv_bb_fsync)(int) = ::fsync;
std::atomic<int (*)(int)> zv_bb_closefd{::close};
int (*zv_bb_statx)(int, const char*, int, unsigned int, struct statx*) = ::statx;
int (*zv_bb_mkdirat)(int, const char*, mode_t) = ::mkdirat;
int (*zv_bb_fstat)(int, struct stat*) = ::fstat;

namespace blackbox {

std::int64_t freeBytes(const char* path, int* error) {
    int ignored = 0;
    return (zv_bb_disk_free ? zv_bb_disk_free : systemFreeBytes)(path, error ? error : &ignored);
}

std::int64_t volumeBytes(const char* path) {
    int ignored = 0;
    return (zv_bb_disk_total ? zv_bb_disk_total : systemVolumeBytes)(path, &ignored);
}

double wallSeconds() {
    return (zv_bb_wall ? zv_bb_wall : systemWallSeconds)();
}

double monotonicSeconds() {
    return ticksToSeconds(zv_now());
}

double passedSeconds() {
    return os::continuousSeconds();
}

ZV_TURN_CODE ssize_t writeSome(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    return (zv_bb_pwrite ? zv_bb_pwrite : ::pwrite)(descriptor, bytes, length, offset);
}

ssize_t readSome(int descriptor, void* bytes, std::size_t length, off_t offset) {
    return (zv_bb_pread ? zv_bb_pread : ::pread)(descriptor, bytes, length, offset);
}

int openAt(int folder, const char* name, int flags, mode_t mode) {
    return (zv_bb_openat ? zv_bb_openat : systemOpenAt)(folder, name, flags, mode);
}

int renameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    return (zv_bb_renameat ? zv_bb_renameat : ::renameat)(fromFolder, from, toFolder, to);
}

int unlinkAt(int folder, const char* name, int flags) {
    return (zv_bb_unlinkat ? zv_bb_unlinkat : ::unlinkat)(folder, name, flags);
}

int syncFile(int descriptor) {
    return (zv_bb_fsync ? zv_bb_fsync : ::fsync)(descriptor);
}

int closeFile(int descriptor) {
    const auto hook = zv_bb_closefd.load(std::memory_order_relaxed);
    return (hook ? hook : ::close)(descriptor);
}

int statxAt(int folder, const char* name, int flags, unsigned int mask, struct statx& status) {
    return (zv_bb_statx ? zv_bb_statx : ::statx)(folder, name, flags, mask, &status);
}

int makeFolderAt(int folder, const char* name, mode_t mode) {
    return (zv_bb_mkdirat ? zv_bb_mkdirat : ::mkdirat)(folder, name, mode);
}

int statOpenFile(int descriptor, struct stat& status) {
    return (zv_bb_fstat ? zv_bb_fstat : ::fstat)(descriptor, &status);
}

VolumeSpace volumeSpace(const char* path) {
    const bool systemFree = zv_bb_disk_free == nullptr || zv_bb_disk_free == systemFreeBytes;
    const bool systemTotal = zv_bb_disk_total == nullptr || zv_bb_disk_total == systemVolumeBytes;
    if (!systemFree || !systemTotal) return {freeBytes(path), volumeBytes(path)};

    VolumeStatistics volume{};
    if (::statvfs(path, &volume) != 0) return {};
    return {bytesOf(volume, kFreeBlocks), bytesOf(volume, kVolumeBlocks)};
}

} // namespace blackbox
} // namespace zv
