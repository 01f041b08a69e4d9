#pragma once

#include <string_view>

/// The fixed labels of the sealed name box; see docs/protocol-constants.md.
namespace zv::NameBoxLabels {

inline constexpr std::string_view salt = "zolvane-room-v1";
inline constexpr std::string_view info = "name-box-v1";
inline constexpr std::string_view aad = "zvname1";
inline constexpr std::string_view tagLabel = "zvcall1";

static_assert(salt.size() == 15 && info.size() == 11 && aad.size() == 7 && tagLabel.size() == 7);

} // namespace zv::NameBoxLabels
