#pragma once

#include "os/file_descriptor.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace zv {

struct airhushd_listener {
    os::FileDescriptor socket; ///< Empty on failure.
    std::string error;
};

/// The socket that systemd handed over, or else a new one at `path` in a folder of the daemon's own, which
/// root and the members of `group` may connect to (root alone without one).
airhushd_listener airhushd_open_listener(const std::string& path, std::optional<gid_t> group);

} // namespace zv
