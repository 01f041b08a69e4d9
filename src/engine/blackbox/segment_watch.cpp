#include "engine/blackbox/segment_watch.h"

#include "engine/util/clock.h"
#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace zv::blackbox {

namespace {

/// What a folder of the path reports: its move or its end. Its attributes are left out, since a folder's watch reports
/// those of everything in it too (each sidecar written would wake the thread), and its rights do not change where
/// the name leads. An unmount, the watch's end and a full queue are always reported.
constexpr std::uint32_t kFolderChanges = IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;
/// What the file or a link reports besides: a change of its number of names, as when it is removed or another is moved
/// onto its name.
constexpr std::uint32_t kFileChanges = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
constexpr int kMostLinks = 40;

/// Whether every change to what `path` stands on goes through this computer's kernel, which reports it. A network
/// share is changed by other computers too, a file system in user space or an overlay beneath it, unheard.
bool isHeardWhole(const char* path) {
    struct statfs disk{};
    if (::statfs(path, &disk) != 0) return false;
    switch (static_cast<unsigned long>(disk.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC: return true;
    default: return false;
    }
}

/// Watches `path` itself, a link not followed, where its every change is heard.
bool watchOne(int events, const std::string& path, std::uint32_t changes) {
    return isHeardWhole(path.c_str()) && ::inotify_add_watch(events, path.c_str(), changes) >= 0;
}

/// Whether `folder`, reached from `parent`, is a disk mounted there whose name another user may move: in a mount
/// namespace of theirs made before the disk was mounted, the name is a plain folder's, and moving it there moves the
/// disk here too, which neither the disk's watches nor the mount table report.
bool mayMoveUnheard(const std::string& folder, const std::string& parent) {
    struct statx self{};
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &self) != 0 ||
        (self.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
        return true;
    if ((self.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0) return false;
    struct stat above{};
    if (::lstat(parent.empty() ? "/" : parent.c_str(), &above) != 0) return true;
    return (above.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (above.st_uid != ::geteuid() && above.st_uid != 0);
}

std::deque<std::string> namesOf(const std::string& path) {
    std::deque<std::string> names;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        if (to > from) names.emplace_back(path, from, to - from);
        from = to + 1;
    }
    return names;
}

std::string parentOf(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

} // namespace

ZV_TURN_CODE bool SegmentWatch::isQuiet(const std::string& path) {
    if (!set_ || path != path_) return false;
    const bool quiet = !std::exchange(heard_, false) && (std::exchange(asked_, false) || !heardAnything(0));
    if (!quiet) set_ = false;
    return quiet;
}

ZV_TURN_CODE void SegmentWatch::watch(const std::string& path) {
    if (!set_ && path == path_ && !waits_) return; // could not be set on this one
    path_ = path;
    heard_ = false;
    asked_ = false;
    // A new queue drops the watches on what the path went through before, and leaves the set of what is waited for.
    events_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!waits_) {
        waits_.reset(::epoll_create1(EPOLL_CLOEXEC));
        mounts_.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        epoll_event changed{.events = EPOLLPRI, .data = {}};
        if (waits_ && (!mounts_ || ::epoll_ctl(waits_.get(), EPOLL_CTL_ADD, mounts_.get(), &changed) != 0))
            waits_.reset();
    }
    epoll_event heard{.events = EPOLLIN, .data = {}};
    set_ =
        events_ && waits_ && ::epoll_ctl(waits_.get(), EPOLL_CTL_ADD, events_.get(), &heard) == 0 && watchAlong(path);
    if (!set_) {
        events_.reset();
        mounts_.reset();
        waits_.reset();
    }
}

/// Watches each folder and link that resolving `path` goes through, as the system resolves it: a link's target is
/// resolved in turn, from the root or from the link's folder.
bool SegmentWatch::watchAlong(const std::string& path) const {
    if (!path.starts_with('/')) return false;
    std::deque<std::string> names = namesOf(path);
    std::string reached; // what the names so far lead to, with no link in it; empty for the root
    if (!watchOne(events_.get(), "/", kFolderChanges)) return false;
    for (int links = 0; !names.empty();) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            reached = parentOf(reached);
            continue;
        }
        std::string next = reached;
        next.append("/").append(name);
        if (names.empty()) return watchOne(events_.get(), next, kFileChanges);
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0) {
            // Not a link, so a folder. A path that leads nowhere is not watched; the look that follows finds it so.
            if (errno != EINVAL || mayMoveUnheard(next, reached) || !watchOne(events_.get(), next, kFolderChanges))
                return false;
            reached = next;
            continue;
        }
        if (!watchOne(events_.get(), next, kFileChanges)) return false;
        if (static_cast<std::size_t>(length) >= target.size() || ++links > kMostLinks) return false;
        const std::string leadsTo(target.data(), static_cast<std::size_t>(length));
        std::deque<std::string> targetNames = namesOf(leadsTo);
        names.insert(names.begin(), targetNames.begin(), targetNames.end());
        if (leadsTo.starts_with('/')) reached.clear();
    }
    return true;
}

bool SegmentWatch::heardAnything(int timeoutMs) {
    epoll_event ready{};
    // A question that fails counts as heard: the watch is set again and the name looked at.
    return ::epoll_wait(waits_.get(), &ready, 1, timeoutMs) != 0;
}

ZV_TURN_CODE void SegmentWatch::sleep(double milliseconds) {
    if (!set_ || heard_) {
        zv_sleep_ms(milliseconds);
        return;
    }
    const Ticks span = ticksFromMs(milliseconds);
    const Ticks start = zv_now();
    const timespec timeout{static_cast<time_t>(span / 1'000'000'000), static_cast<long>(span % 1'000'000'000)};
    epoll_event ready{};
    int count = wholeMilliseconds_ ? -1 : ::epoll_pwait2(waits_.get(), &ready, 1, &timeout, nullptr);
    // Where the wait to the nanosecond is refused (a filter of system calls that predates it, or a tool that runs the
    // program and knows no such call), the wait to the millisecond below the span hears as well, and the rest of the
    // span is slept; the watch is not set again each turn for it.
    if (count < 0 && (wholeMilliseconds_ || errno == ENOSYS || errno == EPERM)) {
        wholeMilliseconds_ = true;
        count = ::epoll_wait(waits_.get(), &ready, 1, static_cast<int>(span / 1'000'000));
        if (const Ticks rest = ticksSince(zv_now(), start + span); count == 0 && rest > 0) {
            // What is reported while the rest is slept goes unnoted: the next `isQuiet` asks for it.
            zv_sleep_ms(ticksToMs(rest));
            return;
        }
    }
    if (count == 0) {
        asked_ = true;
        return;
    }
    // A signal ends the sleep, as it ends a plain one, and the next turn asks for itself.
    if (count < 0 && errno == EINTR) return;
    // Heard, or the question failed: the next turn sets the watch again and looks. Whoever keeps changing what the
    // path goes through wakes the thread no more than once a turn.
    heard_ = true;
    zv_sleep_ms(ticksToMs(ticksSince(zv_now(), start + span)));
}

} // namespace zv::blackbox
