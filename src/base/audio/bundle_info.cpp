#include "base/audio/bundle_info.h"

#include "base/audio/property_list.h"

namespace zv {

BundleInfo BundleInfo::read(const QString& bundlePath) {
    const Json info = readPropertyList(bundlePath + "/Contents/Info.plist").value_or(Json());
    return {jsonText(info, "CFBundleIdentifier"), jsonText(info, "CFBundleShortVersionString"),
            jsonText(info, "CFBundleVersion")};
}

std::optional<QString> BundleInfo::versionText() const {
    if (!shortVersion) return build;
    if (!build || build == shortVersion) return shortVersion;
    return *shortVersion + " (" + *build + ')';
}

} // namespace zv
