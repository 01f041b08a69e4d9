#include "base/status/installed_versions.h"

#include "base/audio/bundle_info.h"
#include "base/audio/driver_state.h"

#include <QDir>

namespace zv::ZVInstalledVersions {

QStringList auPaths() {
    const QString component = "/Library/Audio/Plug-Ins/Components/Vantrell.component";
    return {component, QDir::homePath() + component};
}

std::optional<QString> version(const QStringList& paths) {
    for (const QString& path : paths) {
        if (auto text = BundleInfo::read(path).versionText()) return text;
    }
    return std::nullopt;
}

std::optional<QString> driver() {
    const ZVDriverState state = ZVDriverState::current();
    return state.kind == ZVDriverState::Kind::absent ? std::nullopt : std::optional(state.plain());
}

std::optional<QString> au() {
    return version(auPaths());
}

} // namespace zv::ZVInstalledVersions
