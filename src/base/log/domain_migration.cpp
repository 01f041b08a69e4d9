#include "base/log/domain_migration.h"

namespace zv::DomainMigration {

std::optional<QString> legacyID(const std::optional<QString>& bundleID) {
    if (!bundleID || !bundleID->startsWith(newPrefix) || *bundleID == newPrefix) return std::nullopt;
    return legacyPrefix + bundleID->mid(newPrefix.size());
}

int migrateStandardDefaults(const std::optional<QString>& bundleID, UserDefaults& standard) {
    const auto legacy = legacyID(bundleID);
    return legacy ? migrateDefaults(*legacy, *bundleID, standard) : 0;
}

int migrateDefaults(const QString& from, const QString& to, UserDefaults& defaults) {
    if (from == to || defaults.contains(doneKey)) return 0;
    const UserDefaults source(from);
    int copied = 0;
    for (const QString& key : source.keys()) {
        if (key == doneKey || defaults.contains(key)) continue;
        defaults.set(key, source.value(key));
        ++copied;
    }
    defaults.set(doneKey, from);
    return copied;
}

} // namespace zv::DomainMigration
