#include "services/profile/seal/profile_seal.h"

#include "services/profile/client/profile_client.h"

#include <algorithm>
#include <tuple>

namespace zv {

ZVProfileSeal::ZVProfileSeal(QString kind, std::shared_ptr<ZVSealKeyStore> keys, std::filesystem::path storeURL,
                             LogLine log)
    : kind_(std::move(kind)),
      keys_(std::move(keys)),
      url_(storeURL.replace_extension("seal.json")),
      log_(std::move(log)) {
    loadMap();
}

std::optional<ZVSealKey> ZVProfileSeal::load(const QString& account) {
    if (account_ != account) {
        account_ = account;
        key_.reset();
        map_.clear();
        saveMap();
    }
    if (key_) return key_;

    key_ = readKey(account);
    if (key_) {
        post(lifetime_.guard([this] {
            if (onReady) onReady();
        }));
    }
    return key_;
}

std::optional<ZVSealKey> ZVProfileSeal::readKey(const QString& account) {
    try {
        return ZVSealKey::fromRaw(keys_->read(account).value_or(QByteArray()));
    } catch (const ZVSealKeyError& error) {
        if (error.missingEntitlement()) {
            markPlain(error.status);
        } else {
            log_("профиль: ключ блокнота не читается из Keychain");
        }
        return std::nullopt;
    }
}

void ZVProfileSeal::create(const QString& account) {
    using Outcome = ZVSealKeyAdd::Outcome;
    if (key_) return;

    const ZVSealKeyAdd result = keys_->add(account, ZVSealKey::generate());
    if (result.outcome == Outcome::rejected) {
        markPlain(result.status);
    } else if (result.outcome == Outcome::failed) {
        log_(QString("профиль: ключ блокнота не записался в Keychain (код %1)").arg(result.status));
    } else {
        plain_ = false;
        if (load(account)) log_("профиль: ключ блокнота готов (iCloud Keychain) — блокнот шифруется");
    }
}

void ZVProfileSeal::markPlain(std::int32_t status) {
    plain_ = true;
    if (std::exchange(plainLogged_, true)) return;
    log_(QString("профиль: iCloud Keychain недоступен сборке (код %1) — блокнот без сквозного шифра, как до R858")
             .arg(status));
}

std::optional<QByteArray> ZVProfileSeal::seal(const ZVProfileRecord& record) {
    if (!key_) return std::nullopt;
    ZVSealKey::BlobMap names;
    incomplete.erase(record.id);
    for (const QString& sha : blobsOf(record)) {
        if (const auto sealedSha = cipherSHA(sha)) {
            names[sha] = *sealedSha;
        } else {
            incomplete.insert(record.id);
        }
    }
    return key_->sealRecord(record.kind, record.id, record.payload, names);
}

std::optional<ZVProfileSeal::Opened> ZVProfileSeal::open(const ZVProfileRecord& record) {
    Opened opened{record};
    if (record.kind != kind_ || record.deleted || !ZVSealFormat::isSealedRecord(record.payload)) return opened;

    const auto content = key_ ? key_->openRecord(record.kind, record.id, record.payload) : std::nullopt;
    if (!content) return std::nullopt;
    learn(content->map);
    opened.record.payload = content->doc;
    opened.wasSealed = true;
    return opened;
}

bool ZVProfileSeal::completed(const ZVProfileRecord& record) {
    return std::ranges::all_of(blobsOf(record), [this](const QString& sha) { return cipherSHA(sha).has_value(); });
}

std::optional<QString> ZVProfileSeal::cipherSHA(const QString& sha) {
    if (const auto found = map_.find(sha); found != map_.end()) return found->second;

    const auto blob = key_ && bytes ? bytes(sha) : std::nullopt;
    if (!blob || ZVSealFormat::sha(*blob) != sha) return std::nullopt;
    QString sealedSha = ZVSealFormat::sha(key_->sealBlob(*blob, sha));
    learn({{sha, sealedSha}});
    return sealedSha;
}

QStringList ZVProfileSeal::blobsOf(const ZVProfileRecord& record) const {
    return refs ? refs(record.payload) : QStringList();
}

void ZVProfileSeal::learn(const ZVSealKey::BlobMap& names) {
    bool changed = false;
    for (const auto& [sha, sealedSha] : names) changed |= std::exchange(map_[sha], sealedSha) != sealedSha;
    if (changed) saveMap();
}

void ZVProfileSeal::loadMap() {
    const Json file = readJsonFile(url_).value_or(Json());
    const Json* names = jsonObject(file, "map");
    if (!names) return;

    account_ = jsonText(file, "account");
    for (const auto& name : names->items()) {
        const QString sha = fromUtf8(name.key());
        const QString sealedSha = jsonText(name.value()).value_or(QString());
        if (ZVProfileClient::validSHA(sha) && ZVProfileClient::validSHA(sealedSha)) map_[sha] = sealedSha;
    }
}

void ZVProfileSeal::saveMap() const {
    Json file = {{"map", Json::object()}};
    if (account_) file["account"] = *account_;
    for (const auto& [sha, sealedSha] : map_) file["map"][sha.toStdString()] = sealedSha;
    std::ignore = writeJsonFile(url_, file); // the next change writes all of it again
}

} // namespace zv
