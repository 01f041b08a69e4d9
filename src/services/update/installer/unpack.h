#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace zv {

/// Unpacks a tar archive, plain or compressed, into an empty folder. Blocks; any thread.
///
/// Only files, folders and symbolic links are accepted, and none may lead outside `folder`. An archive that
/// decompresses to more than `mostBytes`, or whose files (a sparse one's holes among them) would fill more, is refused
/// before it has written more, however small it is itself. Throws `UpdateError`, leaving what it has unpacked so far.
/// `progress` is told the fraction of the archive read.
void unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder, std::int64_t mostBytes,
                   const std::function<void(double)>& progress);

} // namespace zv
