#pragma once

/// The labels that the sealing protocol mixes into its derivations and proofs. Both sides must use
/// the same ones: changing one is a new protocol version. See docs/protocol-constants.md.

#include <array>
#include <string_view>

namespace zv::seal_labels {

inline constexpr std::string_view kAuthSalt = "zolvane/seal/v1/auth";
inline constexpr std::string_view kAuthInfo = "hs-auth";
inline constexpr std::string_view kHello = "zolvane/seal/v1/hello";
inline constexpr std::string_view kCommit = "zolvane/seal/v1/commit";
inline constexpr std::string_view kTranscript = "zolvane/seal/v1/transcript";
inline constexpr std::string_view kPerformerKey = "zolvane/seal/v1/key/performer->producer";
inline constexpr std::string_view kProducerKey = "zolvane/seal/v1/key/producer->performer";
inline constexpr std::string_view kPerformerConfirm = "zolvane/seal/v1/confirm/performer";
inline constexpr std::string_view kProducerConfirm = "zolvane/seal/v1/confirm/producer";
inline constexpr std::string_view kCode = "zolvane/seal/v1/sas";
inline constexpr std::string_view kChannelSalt = "zolvane/seal/v1/channel";
inline constexpr std::array<std::string_view, 3> kChannelNames{"s0", "s1", "dg"};

static_assert(kAuthSalt.size() == 20 && kAuthInfo.size() == 7);
static_assert(kHello.size() == 21 && kCommit.size() == 22 && kTranscript.size() == 26);
static_assert(kPerformerKey.size() == 39 && kProducerKey.size() == 39);
static_assert(kPerformerConfirm.size() == 33 && kProducerConfirm.size() == 32);
static_assert(kCode.size() == 19 && kChannelSalt.size() == 23);

} // namespace zv::seal_labels
