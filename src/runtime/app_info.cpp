#include "runtime/app_info.h"

#include "runtime/resources.h"

namespace zv {

const AppInfo& AppInfo::main() {
    static const AppInfo info = read(toPath(resourcePath("info.json")));
    return info;
}

AppInfo AppInfo::read(const std::filesystem::path& file) {
    AppInfo info;
    if (auto entries = readJsonFile(file); entries && entries->is_object()) info.entries = std::move(*entries);
    return info;
}

} // namespace zv
