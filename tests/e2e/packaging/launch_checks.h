#pragma once

/// How the desktop and the session bus start a program from the files that name it: each test of an install hands
/// them the files it wrote, and a program of its own that writes down how it was started.

#include <filesystem>
#include <string>

namespace zv::test {

/// A program at `path` that writes its own name and $ZOLVANE_LOG_FILE, a line each, to `said`, and fails, so that a
/// bus that started it need not wait for it to take its name.
void writeTellingProgram(const std::filesystem::path& path, const std::filesystem::path& said);

/// What a program so written said when a launcher without the bus ran the entry's Exec line; "nothing" when it
/// did not start. `said` is removed afterwards.
[[nodiscard]] std::string saidWhenLaunched(const std::filesystem::path& entry, const std::filesystem::path& said,
                                           const std::string& expected);

/// The same when the session bus started the service of the file `service` for its name `name`.
[[nodiscard]] std::string saidWhenActivated(const std::filesystem::path& service, const std::string& name,
                                            const std::filesystem::path& said);

} // namespace zv::test
