#pragma once

#include <QString>

#include <optional>

namespace zv {

/// What an installed plug-in says of itself in "Contents/Info.plist". Whatever cannot be read is absent.
struct BundleInfo {
    std::optional<QString> identifier;
    std::optional<QString> shortVersion;
    std::optional<QString> build;

    [[nodiscard]] static BundleInfo read(const QString& bundlePath);

    /// "1.4.2 (57)", or just one of the two where the other is absent or the same.
    [[nodiscard]] std::optional<QString> versionText() const;
};

} // namespace zv
