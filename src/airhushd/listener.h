#pragma once

#include "os/file_descriptor.h"

#include <string>

namespace zv {

/// The socket that systemd handed over, or else a new one at `path` that every user may connect to.
/// Empty on failure, with errno set.
os::FileDescriptor airhushd_open_listener(const std::string& path);

} // namespace zv
