#pragma once

#include "runtime/event_loop.h"
#include "services/profile/seal/seal_key.h"
#include "services/profile/seal/seal_key_store.h"
#include "services/profile/store/profile_record.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace zv {

/// Seals and opens the records of one kind for the signed-in account. Main thread only; nothing here throws.
///
/// With a key it seals. Without one it holds the kind's records back, unless the key store has refused keys
/// altogether: then it is `plain`, and they travel unsealed.
class ZVProfileSeal {
public:
    struct Opened {
        ZVProfileRecord record; ///< With its plain payload.
        bool wasSealed = false;
    };

    /// The map of blob names lives beside the store's file.
    ZVProfileSeal(QString kind, std::shared_ptr<ZVSealKeyStore> keys, std::filesystem::path storeURL, LogLine log);

    /// The plain SHAs of the blobs that a payload refers to.
    std::function<QStringList(const QByteArray&)> refs;
    /// A plain blob, by its SHA.
    std::function<std::optional<QByteArray>(const QString&)> bytes;
    /// Called on a later turn, after a key has been read from the key store.
    std::function<void()> onReady;
    /// The ids of records that were last sealed while one of their blobs could not be.
    std::set<QString> incomplete;

    [[nodiscard]] const QString& kind() const { return kind_; }
    [[nodiscard]] const std::optional<ZVSealKey>& key() const { return key_; }
    [[nodiscard]] bool plain() const { return plain_; }
    [[nodiscard]] bool sendsUnsealed() const { return plain_ && !key_; }
    [[nodiscard]] const ZVSealKey::BlobMap& map() const { return map_; }

    /// Turns to this account, and reads its key unless that is at hand.
    std::optional<ZVSealKey> load(const QString& account);
    /// Offers the key store a new key, and loads the one that it then holds.
    void create(const QString& account);

    /// The sealed payload; none without a key.
    [[nodiscard]] std::optional<QByteArray> seal(const ZVProfileRecord& record);
    /// None for a sealed record that cannot be opened now. What is not sealed passes unchanged.
    [[nodiscard]] std::optional<Opened> open(const ZVProfileRecord& record);
    /// Whether every blob of the record has a sealed name by now.
    [[nodiscard]] bool completed(const ZVProfileRecord& record);
    /// The name of a blob's sealed copy; none while the key or the blob's true bytes are lacking.
    [[nodiscard]] std::optional<QString> cipherSHA(const QString& sha);

private:
    [[nodiscard]] QStringList blobsOf(const ZVProfileRecord& record) const;
    [[nodiscard]] std::optional<ZVSealKey> readKey(const QString& account);
    void markPlain(std::int32_t status);
    void learn(const ZVSealKey::BlobMap& names);
    void loadMap();
    void saveMap() const;

    QString kind_;
    std::shared_ptr<ZVSealKeyStore> keys_;
    std::filesystem::path url_;
    LogLine log_;
    std::optional<ZVSealKey> key_;
    std::optional<QString> account_;
    ZVSealKey::BlobMap map_;
    bool plain_ = false;
    bool plainLogged_ = false;
    Lifetime lifetime_;
};

} // namespace zv
