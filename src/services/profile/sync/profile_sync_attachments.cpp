// The optional seal and blob transfer, and the steps that a pass takes for the seal.

#include "runtime/encoding.h"
#include "services/profile/sync/profile_sync.h"

namespace zv {

std::shared_ptr<ZVProfileSeal> ZVProfileSync::attachSeal(const QString& kind, std::shared_ptr<ZVSealKeyStore> keys) {
    seal_ = std::make_shared<ZVProfileSeal>(kind, std::move(keys), store_->url(), log_);
    return seal_;
}

void ZVProfileSync::attachBlobs(ZVProfileBlobs::Host host) {
    if (seal_ && seal_->kind() == host.kind) {
        seal_->bytes = host.read;
        seal_->refs = [refs = host.refs](const QByteArray& payload) {
            QStringList shas;
            for (const ZVProfileBlobs::Ref& ref : refs(payload)) shas << ref.sha;
            return shas;
        };
    }
    const auto indexURL = std::filesystem::path(store_->url()).replace_extension("blobs.json");
    blobs_ = std::make_shared<ZVProfileBlobs>(std::move(host), indexURL, log_, seal_);
}

std::optional<ZVSealKey> ZVProfileSync::loadSealKey() {
    const auto userId = signedInId();
    return seal_ && userId ? seal_->load(*userId) : std::nullopt;
}

void ZVProfileSync::prepareSeal(const QString& userId) {
    if (seal_ && seal_->load(userId) && store_->file().sealRepull) store_->restartPull();
}

void ZVProfileSync::sealAfterPull(const QString& userId) {
    if (!seal_) return;
    // Sealed records on the service mean that the account has a key, which has yet to reach this device.
    if (locked_ == 0 && !store_->file().sealRepull) seal_->create(userId);
    if (!seal_->key()) return;

    const QString keyId = toHex(seal_->key()->id());
    if (store_->file().sealedKey != keyId) store_->requeueAll(seal_->kind(), keyId);
}

void ZVProfileSync::requeueCompletedSeals() {
    if (!seal_ || seal_->incomplete.empty()) return;
    for (const QString& id : std::set(seal_->incomplete)) {
        const auto record = store_->get(seal_->kind(), id);
        if (record && !seal_->completed(*record)) continue;
        store_->requeue(seal_->kind(), id);
        seal_->incomplete.erase(id);
    }
    store_->save();
}

} // namespace zv
