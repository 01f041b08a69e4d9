#pragma once

/// The fixed labels of profile sealing, which all of an account's devices must share (docs/protocol-constants.md).

#include <string_view>

namespace zv::profile_labels {

inline constexpr std::string_view kSalt = "zolvane/notes/v1";
inline constexpr std::string_view kRecordKey = "zv-notes/record/key1";
inline constexpr std::string_view kBlobKey = "zv-notes/blob/key1";
inline constexpr std::string_view kIdKey = "zv-notes/id/key1";
inline constexpr std::string_view kKeyId = "zv-notes/key-name/v1";
inline constexpr std::string_view kRecordAadPrefix = "zv-notes/rec1|";
inline constexpr std::string_view kBlobAadPrefix = "zv-notes/blob/aad1|";
inline constexpr std::string_view kBlobNoncePrefix = "nonce|";

static_assert(kSalt.size() == 16 && kRecordKey.size() == 20 && kBlobKey.size() == 18 && kIdKey.size() == 16);
static_assert(kKeyId.size() == 20 && kRecordAadPrefix.size() == 14 && kBlobAadPrefix.size() == 19);
static_assert(kBlobNoncePrefix.size() == 6);

} // namespace zv::profile_labels
