#pragma once

#include "runtime/user_defaults.h"

#include <QString>

#include <optional>

/// Carries the preferences over from the identifier that earlier versions had, once for each user.
namespace zv::DomainMigration {

inline constexpr QLatin1String newPrefix("com.vantrell.");
inline constexpr QLatin1String legacyPrefix("com.tarnquill.");

/// Holds the name of the domain that was migrated from.
inline constexpr const char* doneKey = "vantrell.migratedFrom";

/// None for an identifier that is not the maker's.
[[nodiscard]] std::optional<QString> legacyID(const std::optional<QString>& bundleID);

/// `standard` is the store of the domain `bundleID`. Call before any preference is read.
/// Returns how many values it copied.
int migrateStandardDefaults(const std::optional<QString>& bundleID, UserDefaults& standard);

/// Copies what the domain `from` holds and `defaults`, the store of the domain `to`, lacks.
int migrateDefaults(const QString& from, const QString& to, UserDefaults& defaults);

} // namespace zv::DomainMigration
