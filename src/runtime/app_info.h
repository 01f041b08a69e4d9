#pragma once

#include "runtime/json.h"

namespace zv {

/// The application's info file, info.json among its resources. A release sets its version and build there.
struct AppInfo {
    /// Read once; empty when the file is missing.
    [[nodiscard]] static const AppInfo& main();
    [[nodiscard]] static AppInfo read(const std::filesystem::path& file);

    [[nodiscard]] std::optional<QString> identifier() const { return jsonText(entries, "CFBundleIdentifier"); }
    [[nodiscard]] std::optional<QString> name() const { return jsonText(entries, "CFBundleName"); }
    [[nodiscard]] std::optional<QString> displayName() const { return jsonText(entries, "CFBundleDisplayName"); }
    [[nodiscard]] std::optional<QString> version() const { return jsonText(entries, "CFBundleShortVersionString"); }
    [[nodiscard]] std::optional<QString> build() const { return jsonText(entries, "CFBundleVersion"); }
    /// The domain of the user's stored preferences.
    [[nodiscard]] QString defaultsDomain() const { return identifier().value_or("PerformerApp"); }

    Json entries = Json::object();
};

} // namespace zv
