#pragma once

/// Where an account's raw seal key is kept. A key is never replaced: what it sealed would no longer open.

#include "runtime/keyring/keychain_store.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

namespace zv {

struct ZVSealKeyError : std::exception {
    /// The store will never hold such a key, so there is no point in waiting for one.
    static constexpr std::int32_t kMissingEntitlement = -34018;

    explicit ZVSealKeyError(std::int32_t status) : status(status) {}

    [[nodiscard]] bool missingEntitlement() const { return status == kMissingEntitlement; }
    [[nodiscard]] const char* what() const noexcept override { return "the seal key cannot be read"; }
    bool operator==(const ZVSealKeyError& other) const { return status == other.status; }

    std::int32_t status;
};

struct ZVSealKeyAdd {
    enum class Outcome {
        added,
        exists,   ///< The account has a key already, and keeps it.
        rejected, ///< The store takes no such keys at all.
        failed,
    };

    Outcome outcome;
    std::int32_t status = 0; ///< The store's code for the last two.

    bool operator==(const ZVSealKeyAdd&) const = default;
};

class ZVSealKeyStore {
public:
    virtual ~ZVSealKeyStore() = default;

    /// Throws `ZVSealKeyError` when it cannot tell.
    [[nodiscard]] virtual std::optional<QByteArray> read(const QString& account) = 0;
    [[nodiscard]] virtual ZVSealKeyAdd add(const QString& account, const QByteArray& key) = 0;
};

/// Keeps the key in the desktop's keyring, which does not carry it to the user's other computers by itself.
/// A keyring that is locked or absent is a failure and never a rejection, so it cannot switch sealing off.
class ZVKeychainSealKeyStore : public ZVSealKeyStore {
public:
    explicit ZVKeychainSealKeyStore(QString service) : keyring_(std::move(service)) {}

    [[nodiscard]] std::optional<QByteArray> read(const QString& account) override;
    [[nodiscard]] ZVSealKeyAdd add(const QString& account, const QByteArray& key) override;

private:
    ZVKeychainSecureStore keyring_;
};

/// Forgets everything when it goes. While sync is not allowed it acts as a store that takes no keys. Any thread.
class ZVMemorySealKeyStore : public ZVSealKeyStore {
public:
    explicit ZVMemorySealKeyStore(bool syncAllowed = true) : syncAllowed_(syncAllowed) {}

    [[nodiscard]] bool syncAllowed() const;
    void setSyncAllowed(bool allowed);

    [[nodiscard]] std::optional<QByteArray> read(const QString& account) override;
    [[nodiscard]] ZVSealKeyAdd add(const QString& account, const QByteArray& key) override;
    /// Replaces or removes the key whatever is allowed, as its arrival from another device would.
    void set(const QString& account, const std::optional<QByteArray>& key);

private:
    mutable std::mutex lock_;
    std::map<QString, QByteArray> keys_;
    bool syncAllowed_;
};

} // namespace zv
