#pragma once

#include "engine/util/bytes.h"

#include <span>

namespace zv::standin {

/// Unpacks a losslessly coded TAKE into interleaved stereo. It shares no code with the engine's coder.
/// False when a block is malformed or fails its check.
[[nodiscard]] bool decodeLossless(ByteView packed, std::span<float> samples);

} // namespace zv::standin
