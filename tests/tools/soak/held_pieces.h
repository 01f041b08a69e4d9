#pragma once

/// What the blackbox holds of each session, read as the producer would judge it.

#include "engine/blackbox/segment.h"
#include "standins/producer/take_assembly.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zv::test {

/// The tags of one session that a segment holds, without the zeros that it lists as gaps.
struct HeldPiece {
    std::uint64_t session = 0;
    zv_range tags;
    std::string path;
    std::uint64_t fileFrame = 0; ///< Of `tags.from`, counted from the file's first frame.
};

[[nodiscard]] std::vector<HeldPiece> heldPieces(const zv_bbseg& segment);
/// Of every segment in the folder that has a sidecar.
[[nodiscard]] std::vector<HeldPiece> heldPieces(const std::filesystem::path& folder);

/// Calls `differs` for each tag of the piece that the producer has with other bits than the file. Returns false,
/// judging nothing, when the file has gone since the piece was listed: the engine trims a closed segment to
/// remnants whenever a confirmation lets it, and the remnants hold what is still unconfirmed.
bool compareWithTake(const HeldPiece& piece, const standin::TakeAssembly& take,
                     const std::function<void(std::uint64_t)>& differs);

} // namespace zv::test
