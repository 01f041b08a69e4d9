#pragma once

/// The producer's half of the frame formats: it writes what the engine reads, and reads what the engine writes.

#include "engine/wire/control_frame.h"
#include "engine/wire/recovery_frames.h"
#include "engine/wire/session_frames.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zv::standin {

using FrameBytes = std::vector<std::uint8_t>;

[[nodiscard]] FrameBytes frameOf(FrameType type, ByteView payload);
[[nodiscard]] FrameBytes welcomeFrame(const zv_welcome& welcome);
[[nodiscard]] FrameBytes rateRejectFrame(std::uint32_t projectRate);
[[nodiscard]] FrameBytes byeFrame(std::uint32_t reason);
[[nodiscard]] FrameBytes statFrame(const zv_stat& stat, std::span<const std::uint64_t> extras);
[[nodiscard]] FrameBytes minusFrame(const zv_audio_msg& block);
[[nodiscard]] FrameBytes controlFrame(const zv_ctl_msg& message);
[[nodiscard]] FrameBytes tagsetFrame(FrameType type, const zv_tagset& set);
[[nodiscard]] FrameBytes markFrame(const zv_mark_msg& mark);

/// The producer's CONTROL events. A message borrows the texts.
[[nodiscard]] zv_ctl_msg numberEvent(std::string_view name, std::int64_t number);
[[nodiscard]] zv_ctl_msg listEvent(std::string_view name, const std::vector<std::int64_t>& numbers);
[[nodiscard]] zv_ctl_msg bytesEvent(std::string_view name, std::string_view bytes);

/// Its texts point into the frame.
[[nodiscard]] std::optional<zv_hello> readHello(const zv_frame& frame);

/// Take audio as it arrived, live or resent, always in stereo.
struct TakeBlock {
    std::uint64_t session = 0; ///< Only a resent block names it.
    std::uint64_t firstTag = 0;
    std::vector<float> samples;
};

/// A whole TAKE, plain or losslessly coded.
[[nodiscard]] std::optional<TakeBlock> readTake(const zv_audio_msg& message);
[[nodiscard]] std::optional<TakeBlock> readRsdata(const zv_frame& frame);

/// The tags that a BINV offers, without their hashes.
[[nodiscard]] std::optional<zv_tagset> readInventory(const zv_frame& frame);

} // namespace zv::standin
