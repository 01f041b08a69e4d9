#include "ui/kit/link/link_header_info.h"

#include <algorithm>

namespace zv::ZVLinkHeaderInfo {
namespace {

bool isRed(const ZVLinkStatusText& status) {
    return std::ranges::count(red, status.state) > 0;
}

std::optional<ZVHeaderInfo> info(const ZVLinkStatusText& status, ZVHeaderInfo::Level level) {
    if (!status.hasLines()) return std::nullopt;
    if (status.line1.isEmpty()) return ZVHeaderInfo{.line1 = status.line2, .level = level};
    return ZVHeaderInfo{.line1 = status.line1, .line2 = status.line2, .level = level};
}

} // namespace

std::optional<ZVHeaderInfo> serverDown(const std::optional<ZVLinkStatusText>& status) {
    return status && isRed(*status) ? info(*status, ZVHeaderInfo::Level::error) : std::nullopt;
}

std::optional<ZVHeaderInfo> warning(const std::optional<ZVLinkStatusText>& status) {
    return status && !isRed(*status) ? info(*status, ZVHeaderInfo::Level::warning) : std::nullopt;
}

} // namespace zv::ZVLinkHeaderInfo
