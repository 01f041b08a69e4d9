#include "services/profile/seal/seal_key_store.h"

namespace zv {
namespace {

using Outcome = ZVSealKeyAdd::Outcome;
using KeychainError = ZVKeychainSecureStore::KeychainError;

QString itemName(const QString& account) {
    return "notepad." + account;
}

} // namespace

std::optional<QByteArray> ZVKeychainSealKeyStore::read(const QString& account) {
    try {
        return keyring_.read(itemName(account));
    } catch (const KeychainError& error) {
        throw ZVSealKeyError(error.status);
    }
}

ZVSealKeyAdd ZVKeychainSealKeyStore::add(const QString& account, const QByteArray& key) {
    try {
        // The keyring's own write would replace the item.
        if (keyring_.read(itemName(account))) return {Outcome::exists};
        keyring_.write(itemName(account), key);
        return {Outcome::added};
    } catch (const KeychainError& error) {
        return {Outcome::failed, error.status};
    }
}

bool ZVMemorySealKeyStore::syncAllowed() const {
    const std::scoped_lock held(lock_);
    return syncAllowed_;
}

void ZVMemorySealKeyStore::setSyncAllowed(bool allowed) {
    const std::scoped_lock held(lock_);
    syncAllowed_ = allowed;
}

std::optional<QByteArray> ZVMemorySealKeyStore::read(const QString& account) {
    const std::scoped_lock held(lock_);
    const auto found = keys_.find(account);
    return syncAllowed_ && found != keys_.end() ? std::optional(found->second) : std::nullopt;
}

ZVSealKeyAdd ZVMemorySealKeyStore::add(const QString& account, const QByteArray& key) {
    const std::scoped_lock held(lock_);
    if (!syncAllowed_) return {Outcome::rejected, ZVSealKeyError::kMissingEntitlement};
    return {keys_.try_emplace(account, key).second ? Outcome::added : Outcome::exists};
}

void ZVMemorySealKeyStore::set(const QString& account, const std::optional<QByteArray>& key) {
    const std::scoped_lock held(lock_);
    if (key) {
        keys_[account] = *key;
    } else {
        keys_.erase(account);
    }
}

} // namespace zv
