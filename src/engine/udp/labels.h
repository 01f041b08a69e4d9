#pragma once

/// The labels from which both ends of a UDP leg derive its keys. See docs/protocol-constants.md.

#include <string_view>

namespace zv::leg_labels {

inline constexpr std::string_view kSalt = "zolvane/udp-leg/v04";
inline constexpr std::string_view kClientToRelay = "c2r";
inline constexpr std::string_view kRelayToClient = "r2c";
inline constexpr std::string_view kPerformerToProducer = "direct/B-to-A";
inline constexpr std::string_view kProducerToPerformer = "direct/A-to-B";

static_assert(kSalt.size() == 19 && kClientToRelay.size() == 3 && kRelayToClient.size() == 3);
static_assert(kPerformerToProducer.size() == 13 && kProducerToPerformer.size() == 13);

} // namespace zv::leg_labels
