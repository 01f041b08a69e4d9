#pragma once

#include "engine/session/audio/card.h"
#include "engine/session/config.h"

#include <cstdint>
#include <memory>

namespace zv::audio {

/// A card without hardware: a thread runs the callback at a card's pace, and the input is the backing track as it
/// was played, at the same frame positions. Null when it cannot serve the configured rate.
[[nodiscard]] std::unique_ptr<Card> openSimulatedCard(const zv_pc_cfg& config, std::uint32_t requestedBufferFrames);

[[nodiscard]] bool simulatedCardSupports(const zv_pc_cfg& config, double rate);

} // namespace zv::audio
