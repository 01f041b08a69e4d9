#include "engine/session/audio/calibration.h"

#include "engine/util/format.h"
#include "engine/util/saturate.h"
#include "os/files.h"
#include "os/folders.h"

#include <cstdlib>

namespace zv {
namespace {

/// Far more than the lines of every card and rate that a calibration tool writes.
constexpr std::size_t kMaxCalibrationBytes = 1 << 20;

} // namespace

std::string zv_calib_path() {
    return os::folder(os::Folder::data) / "ZOLVANE/calib.json";
}

int zv_calib_load(const std::string& cardKey, std::uint32_t rate, std::int32_t& compensation) {
    // The tool writes one entry a line, so no JSON parser is needed: "key@48000": {"C": 123, ...}
    constexpr std::string_view kMember = "\"C\":";
    const std::string entryName = formatted("\"%s@%u\":", cardKey.c_str(), rate);
    const std::string content = os::readStoredFile(zv_calib_path(), kMaxCalibrationBytes).value_or("");

    int result = -1;
    for (const std::string_view line : splitAt('\n', content)) {
        const auto member = line.find(kMember, line.find(entryName));
        if (member == std::string_view::npos) continue;
        const std::string number(line.substr(member + kMember.size()));
        char* end = nullptr;
        const long long value = std::strtoll(number.c_str(), &end, 10);
        if (end == number.c_str()) continue;
        compensation = saturatingCast<std::int32_t>(value);
        result = 0;
    }
    return result;
}

} // namespace zv
