#pragma once

#include "runtime/keyring/keychain_store.h"
#include "runtime/task.h"
#include "services/camera/pairing/cam_crypto.h"

#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

using CamSecureStore = ZVSecureStore;
using CamKeychainStore = ZVKeychainSecureStore;
using CamMemoryStore = ZVMemorySecureStore;

/// A paired device: on the host a phone, on a phone a host.
struct CamPeer {
    QByteArray publicKey;
    QByteArray pairKey;
    QString name;
    double pairedAt = 0; ///< like `lastSeen`, in seconds since 1970
    std::optional<double> lastSeen;
    QStringList hosts; ///< where a phone last reached its host, the latest first
    std::uint16_t port = 0;

    [[nodiscard]] QByteArray fingerprint() const { return CamIdentity::fingerprint(publicKey); }
    [[nodiscard]] QString id() const;
    /// The start of `id`, for logs.
    [[nodiscard]] QString shortId() const { return id().left(8); }
    [[nodiscard]] QString bonjourName() const;

    [[nodiscard]] QByteArray encoded() const;
    [[nodiscard]] static std::optional<CamPeer> decode(const QByteArray& record);

    bool operator==(const CamPeer&) const = default;
};

/// This device's identity and the devices that it is paired with. Copies share one store.
/// The keyring may block, so every operation runs on a worker thread; the store's errors pass through.
class CamPairBook {
public:
    explicit CamPairBook(std::shared_ptr<CamSecureStore> store);

    /// Made and stored on first use.
    [[nodiscard]] Task<CamIdentity> identity() const;

    [[nodiscard]] Task<std::optional<CamPeer>> peer(QByteArray publicKey) const;
    /// Oldest pairing first.
    [[nodiscard]] Task<std::vector<CamPeer>> all() const;

    [[nodiscard]] Task<> save(CamPeer peer) const;
    /// Saves only a peer that is still in the book, so that one forgotten meanwhile stays forgotten.
    [[nodiscard]] Task<bool> refresh(CamPeer peer) const;
    [[nodiscard]] Task<> forget(QString id) const;

private:
    struct Shared {
        std::shared_ptr<CamSecureStore> store;
        std::mutex lock;
    };

    template <class Work>
    auto withStore(Work work) const;

    std::shared_ptr<Shared> shared_;
};

} // namespace zv
