#pragma once

#include <filesystem>

namespace zv::rehearsal {

/// A new folder for one rehearsal's results, in the user's temporary folder, that only its owner can enter.
[[nodiscard]] std::filesystem::path newResultsFolder();

/// Gives the stand-in service's names their addresses in /etc/hosts, as the rehearsal's own mount namespace sees it,
/// from a file in its results folder: each rehearsal has one of its own, which no other can write over or replace.
void nameTheServiceHosts(const std::filesystem::path& results);

} // namespace zv::rehearsal
