#pragma once

/// Which disks this process has mounted, as far as the blackbox asks: whether the disk of a file it writes is still
/// mounted. Blackbox thread.

#include "os/file_descriptor.h"

#include <cstdint>
#include <vector>

namespace zv::blackbox {

/// The table of mounted disks, kept open and read again only once the system reports a change to it: a writer that
/// asks at each turn reads it after a mount or an unmount only, and what it read last stays known where the table
/// could no longer be opened by its name (no descriptor left) or read again.
class MountTable {
public:
    /// Opens the table and reads it, unless it is open.
    void open();

    /// Whether mount `id` is listed. True where the table was never read whole, or is larger than any that a
    /// computer holds, as nobody can tell then.
    [[nodiscard]] bool lists(std::uint64_t id);

private:
    /// Reads the table whole from its start. False, with the last table kept, where it could not.
    bool readAgain();

    os::FileDescriptor table_;
    std::vector<std::uint64_t> ids_; ///< Of the last table read whole, in order.
    bool known_ = false;
    bool stale_ = false; ///< A change was reported, and the table could not be read since.
};

} // namespace zv::blackbox
