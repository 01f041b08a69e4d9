#pragma once

#include "base/status/link_vocabulary.h"
#include "ui/kit/chrome/header_info.h"

#include <array>
#include <optional>

/// A link status as the header's information line. At most one of the two is present, and neither for a
/// status without lines.
namespace zv::ZVLinkHeaderInfo {

inline constexpr std::array red{ZVLinkState::noServer, ZVLinkState::linkRefused};

/// For the `red` states.
[[nodiscard]] std::optional<ZVHeaderInfo> serverDown(const std::optional<ZVLinkStatusText>& status);
/// For all others.
[[nodiscard]] std::optional<ZVHeaderInfo> warning(const std::optional<ZVLinkStatusText>& status);

} // namespace zv::ZVLinkHeaderInfo
