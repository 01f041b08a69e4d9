#pragma once

#include "os/file_descriptor.h"

#include <cstddef>
#include <string>
#include <vector>

/// The holder table, and the text file through which every copy of the daemon shares it.
namespace zv {

constexpr std::size_t kAwhMaxHolders = 16;

/// States of awdl0, as the hooks, the snapshot and the replies give them.
constexpr int kAwhUnknown = -1;
constexpr int kAwhDown = 0;
constexpr int kAwhUp = 1;

/// A process that wants awdl0 down.
struct zv_awh_holder {
    int pid = 0;
    double beat = 0; ///< Its last hold or beat, in seconds since 1970.

    bool operator==(const zv_awh_holder&) const = default;
};

struct zv_awh_state {
    /// awdl0 before the first holder came. Known while the table is empty, it means a restore is pending.
    int snap = kAwhUnknown;
    std::vector<zv_awh_holder> holders;

    [[nodiscard]] int count() const { return static_cast<int>(holders.size()); }
    bool operator==(const zv_awh_state&) const = default;
};

constexpr int kAwhLoaded = 0;
constexpr int kAwhNoFile = 1;
constexpr int kAwhBrokenFile = -1;

/// Opens one of the daemon's files (mode 0600 when made) without following a link at its name; the folder is the
/// daemon's own (see own_folder.h), so no other user can put one anywhere above it.
os::FileDescriptor zv_awh_open(const std::string& path, int flags);

/// Reads the table. It is left empty unless the result is `kAwhLoaded`; a file that is not a regular one of
/// this user counts as broken.
int zv_awh_load(const std::string& path, zv_awh_state& state);

/// Replaces the file whole, flushed before the rename. Returns 0, or -1 with the old file left in place.
int zv_awh_save(const std::string& path, const zv_awh_state& state);

} // namespace zv
