#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// Version texts of the product's virtual driver and plug-in, for the statistics. Reads files: ask once.
namespace zv::ZVInstalledVersions {

/// Where the plug-in is looked for: system-wide, then in the user's home.
[[nodiscard]] QStringList auPaths();

/// The version of the first of these bundles that states one.
[[nodiscard]] std::optional<QString> version(const QStringList& paths);

[[nodiscard]] std::optional<QString> driver();
[[nodiscard]] std::optional<QString> au();

} // namespace zv::ZVInstalledVersions
