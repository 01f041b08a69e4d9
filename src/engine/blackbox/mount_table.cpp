#include "engine/blackbox/mount_table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <span>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zv::blackbox {
namespace {

/// About the table of 100,000 mounts, the most that a system allows by default.
constexpr std::size_t kMostBytes = std::size_t{16} << 20;

/// Whether the system reported a change to the table since it was last asked, or cannot say. The table answers
/// none of the asked events while it stands as last read, and a change with them or with an error.
bool hasChanged(int table) {
    pollfd changed{.fd = table, .events = POLLPRI, .revents = 0};
    return ::poll(&changed, 1, 0) != 0;
}

/// The mounts' numbers, which begin the table's lines, each followed by a space, gathered block by block.
struct MountNumbers {
    std::vector<std::uint64_t> numbers;
    std::uint64_t number = 0;
    bool atLineStart = true;

    void read(std::span<const char> block) {
        for (const char c : block) {
            if (c == '\n') {
                atLineStart = true;
            } else if (atLineStart && c >= '0' && c <= '9') {
                number = number * 10 + static_cast<std::uint64_t>(c - '0');
            } else if (atLineStart) {
                numbers.push_back(std::exchange(number, 0));
                atLineStart = false;
            }
        }
    }
};

} // namespace

void MountTable::open() {
    if (table_) return;
    table_.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (table_) stale_ = !readAgain();
}

bool MountTable::lists(std::uint64_t id) {
    open();
    if (table_ && (!known_ || stale_ || hasChanged(table_.get()))) stale_ = !readAgain();
    return !known_ || std::ranges::binary_search(ids_, id);
}

bool MountTable::readAgain() {
    if (::lseek(table_.get(), 0, SEEK_SET) != 0) return false;
    MountNumbers mounts;
    std::array<char, 65536> block{};
    for (std::size_t total = 0;;) {
        const ssize_t count = ::read(table_.get(), block.data(), block.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
        if (total > kMostBytes) return false;
        mounts.read(std::span(block.data(), static_cast<std::size_t>(count)));
    }
    std::ranges::sort(mounts.numbers);
    ids_ = std::move(mounts.numbers);
    known_ = true;
    return true;
}

} // namespace zv::blackbox
