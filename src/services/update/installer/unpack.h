#pragma once

#include <filesystem>
#include <functional>

namespace zv {

/// Unpacks a tar archive, plain or compressed, into an empty folder. Blocks; any thread.
///
/// Only files, folders and symbolic links are accepted, and none may lead outside `folder`. Throws
/// `UpdateError`, leaving what it has unpacked so far. `progress` is told the fraction of the archive read.
void unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                   const std::function<void(double)>& progress);

} // namespace zv
