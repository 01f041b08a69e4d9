#pragma once

/// What a damaged disk, a crash or the user can leave where a program keeps a file of its own, for the tests of the
/// readers of such files: whatever they find there, they must neither crash nor wait, nor remove or change it.

#include <array>
#include <filesystem>
#include <functional>

namespace zv::test {

enum class DamagedFile {
    garbage, ///< bytes of no format: NUL, invalid UTF-8, an open brace and a line feed among them
    empty,
    huge,   ///< a sparse file of 300 MiB, longer than any such file is allowed to be
    link,   ///< a link to a garbage file beside it
    folder, ///< an empty folder
    pipe,   ///< a named pipe that nobody writes to
};

inline constexpr std::array kDamagedFiles = {DamagedFile::garbage, DamagedFile::empty,  DamagedFile::huge,
                                             DamagedFile::link,    DamagedFile::folder, DamagedFile::pipe};

[[nodiscard]] const char* nameOf(DamagedFile kind);

/// Puts one at `path`, making its folder; what was there goes.
void plantDamagedFile(const std::filesystem::path& path, DamagedFile kind);

/// Whether `path` still holds what `plantDamagedFile` put there: the same kind of file, with the same bytes.
[[nodiscard]] bool holdsDamagedFile(const std::filesystem::path& path, DamagedFile kind);

/// Runs `read`, and gives false when it did not return within 10 s; a reader left waiting for a writer at a pipe at
/// `path` is then let go by one that opens the pipe and closes it again, so that a failing test ends.
[[nodiscard]] bool returnsWithoutWaiting(const std::filesystem::path& path, const std::function<void()>& read);

/// Plants each kind at `path` in turn and calls `readsNothing`, which reads it as the program does and tells whether
/// it found nothing there; fails the test for a kind that was read as something, kept the reader waiting, or was
/// changed or removed.
void expectEachReadAsNothing(const std::filesystem::path& path, const std::function<bool()>& readsNothing);

} // namespace zv::test
