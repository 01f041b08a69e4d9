#pragma once

/// The threads of this process, as the system lists them.

#include "os/files.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace zv::test {

/// How many of this process's threads bear `name`.
[[nodiscard]] inline std::size_t threadsNamed(const std::string& name) {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        count += os::readFile(task.path() / "comm").value_or("") == name + "\n" ? 1 : 0;
    return count;
}

} // namespace zv::test
