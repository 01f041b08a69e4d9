#pragma once

#include <string>

namespace zv {

/// Makes the folder that holds the daemon's state or socket (mode 0755) unless it is there, and says what is
/// wrong with it: empty when it is a real folder, not a link, owned by the daemon's own user and writable by
/// nobody else. In any other, someone else could put a link where the daemon writes as root.
std::string airhushd_own_folder(const std::string& path);

} // namespace zv
