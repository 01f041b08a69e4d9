#pragma once

#include <string_view>

/// The fixed labels of sealed signalling; see docs/protocol-constants.md.
namespace zv::SignalLabels {

inline constexpr std::string_view salt = "zolvane-signal-v1";
inline constexpr std::string_view fromProducer = "producer>artist";
inline constexpr std::string_view fromArtist = "artist>producer";
inline constexpr std::string_view associatedTag = "zvsig1";

static_assert(salt.size() == 17 && fromProducer.size() == 15 && fromArtist.size() == 15 && associatedTag.size() == 6);

} // namespace zv::SignalLabels
