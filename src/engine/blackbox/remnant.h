#pragma once

/// A remnant is a copy of a part of a segment that must stay when the rest may go. It is an ordinary segment.

#include "engine/blackbox/disk_calls.h"
#include "engine/blackbox/segment.h"
#include "engine/blackbox/sidecar.h"
#include "engine/blackbox/state.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::blackbox {

/// What must stay of `extent` when `mayGo` goes, widened by the trim margin and merged over short distances.
/// Empty when nothing must stay, or when that would take more than 64 pieces.
[[nodiscard]] std::vector<zv_range> rest_in(zv_range extent, const zv_rs& mayGo, const Settings& settings);

[[nodiscard]] std::uint64_t totalLength(std::span<const zv_range> pieces);

/// The path of a remnant. A remnant of a remnant is named after the first segment.
[[nodiscard]] std::string rest_name(const std::string& segmentPath, zv_range frames);

/// Copies `frames` of a segment to `path` with a sidecar of their own, and verifies both.
/// Returns 0, or an errno and leaves nothing behind, but where `removalGivenUp` is set: the removal of its temporary
/// file was given up on a disk that did not answer in time, and that file may stay until its folder is read again.
int write_rest(DiskCalls& calls, const zv_bbseg& segment, const Sidecar& sidecar, zv_range frames,
               const std::string& path, bool& removalGivenUp);

} // namespace zv::blackbox
