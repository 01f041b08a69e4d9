#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace zv {

/// What is known of the volume that holds a path. A trait that the system does not tell is absent.
struct VolumeTraits {
    QString name;
    std::optional<bool> isLocal;
    std::optional<bool> isInternal;
    std::optional<bool> isEncrypted;

    /// None when the path does not exist.
    [[nodiscard]] static std::optional<VolumeTraits> of(const QString& path);
    /// From a line of the mount table. `blockDevice` is the device's folder in sysfs, if it has one.
    [[nodiscard]] static VolumeTraits ofMount(QString name, const QString& fileSystem,
                                              const std::filesystem::path& blockDevice);

    bool operator==(const VolumeTraits&) const = default;
};

} // namespace zv
