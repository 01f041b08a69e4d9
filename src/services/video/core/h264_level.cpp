#include "services/video/core/h264_level.h"

#include "runtime/text.h"

namespace zv {
namespace {

constexpr std::size_t kProfileDigits = 4;
constexpr std::size_t kAllDigits = 6;
constexpr int kHighestLevel = 0xFF;

} // namespace

int zvv_h264_level(std::string_view profileLevelId) {
    const bool hexadecimal = profileLevelId.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    if (profileLevelId.size() != kAllDigits || !hexadecimal) return -1;
    return std::stoi(std::string(profileLevelId.substr(kProfileDigits)), nullptr, 16);
}

std::optional<std::string> zvv_h264_raise(std::string_view profileLevelId, int level) {
    const int present = zvv_h264_level(profileLevelId);
    if (present < 0 || level < 0 || level > kHighestLevel) return std::nullopt;
    if (present >= level) return std::string(profileLevelId);
    return std::string(profileLevelId.substr(0, kProfileDigits)) + formatText("%02x", level).toStdString();
}

int zvv_share_height(int level) {
    return level < kH264FullHdLevel ? 720 : 1080;
}

} // namespace zv
