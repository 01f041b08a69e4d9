#include "runtime/keyring/secure_store.h"

namespace zv {

std::optional<QByteArray> ZVMemorySecureStore::read(const QString& key) {
    const std::scoped_lock guard(lock_);
    const auto item = items_.find(key);
    return item == items_.end() ? std::nullopt : std::optional(item->second);
}

void ZVMemorySecureStore::write(const QString& key, const QByteArray& value) {
    const std::scoped_lock guard(lock_);
    items_[key] = value;
}

void ZVMemorySecureStore::remove(const QString& key) {
    const std::scoped_lock guard(lock_);
    items_.erase(key);
}

QStringList ZVMemorySecureStore::keys(const QString& prefix) {
    const std::scoped_lock guard(lock_);
    QStringList found;
    for (const auto& [key, value] : items_) {
        if (key.startsWith(prefix)) found << key;
    }
    return found;
}

} // namespace zv
