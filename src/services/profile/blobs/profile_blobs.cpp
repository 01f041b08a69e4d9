#include "services/profile/blobs/profile_blobs.h"

#include <algorithm>

namespace zv {
namespace {

bool isNotFound(const ZVAccountError& error) {
    constexpr int kNotFoundStatus = 404;
    return error.kind == ZVAccountError::Kind::notFound || error.status == kNotFoundStatus;
}

} // namespace

ZVProfileBlobs::ZVProfileBlobs(Host host, std::filesystem::path indexURL, LogLine log,
                               std::shared_ptr<ZVProfileSeal> seal)
    : host_(std::move(host)), index_(std::move(indexURL)), log_(std::move(log)), seal_(std::move(seal)) {}

Task<> ZVProfileBlobs::run(ProfileAccess access, const ZVProfileStore& store, const ZVProfileClient& client) {
    if (!host_.canTransfer()) co_return;
    index_.bind(access.userId());

    Pass pass{.access = access, .client = client};
    if (seal_ && !seal_->sendsUnsealed()) {
        pass.key = seal_->key();
        if (!pass.key) co_return;
    }
    gatherReferences(pass, store);
    std::erase_if(tooLargeNow_, [&](const QString& sha) { return !pass.referenced.contains(sha); });

    for (const auto& [sha, ref] : pass.referenced) {
        if (host_.has(sha)) continue;
        if (!host_.canTransfer()) co_return;
        co_await download(pass, ref);
    }

    const std::vector<Upload> candidates = uploadCandidates(pass);
    for (auto first = candidates.begin(); first != candidates.end();) {
        const auto last = std::ranges::next(first, ZVProfileClient::kMaxHaveDigests, candidates.end());
        co_await uploadMissing(pass, {first, last});
        first = last;
    }

    // Until a changed record is accepted, the service's version of it may still use any of the blobs.
    if (pass.hasPendingRecord) co_return;
    for (const QString& name : unusedNames(pass)) {
        if (!host_.canTransfer()) co_return;
        co_await deleteFromService(pass, name);
    }
}

void ZVProfileBlobs::gatherReferences(Pass& pass, const ZVProfileStore& store) const {
    for (const ZVProfileRecord& record : store.list(host_.kind)) {
        const bool isPending = store.isPending(record.kind, record.id);
        for (const Ref& ref : host_.refs(record.payload)) {
            if (!ZVProfileClient::validSHA(ref.sha)) continue;
            pass.referenced.try_emplace(ref.sha, ref);
            if (!isPending) pass.settled.insert(ref.sha);
        }
    }
    pass.hasPendingRecord = std::ranges::any_of(store.file().entries, [this](const ProfileEntry& entry) {
        return entry.dirty && entry.record.kind == host_.kind;
    });
}

std::optional<QString> ZVProfileBlobs::sealedName(const Pass& pass, const QString& sha) const {
    if (!pass.key) return std::nullopt;
    const auto found = seal_->map().find(sha);
    return found == seal_->map().end() ? std::nullopt : std::optional(found->second);
}

Task<> ZVProfileBlobs::download(const Pass& pass, Ref ref) {
    const auto sealed = sealedName(pass, ref.sha);
    const QString name = sealed.value_or(ref.sha);
    auto image = co_await pass.access.authorized([&](QString token) { return pass.client.getBlob(token, name); });
    if (!image) co_return;

    if (sealed) {
        image = pass.key->openBlob(*image, ref.sha);
        if (!image) co_return log_("профиль: картинка не вскрылась или не сошлась по sha, не записана");
    } else if (ZVSealFormat::sha(*image) != ref.sha) {
        co_return log_("профиль: картинка не сошлась по sha, не записана");
    }
    if (host_.store(ref, *image)) index_.add(name);
}

std::vector<ZVProfileBlobs::Upload> ZVProfileBlobs::uploadCandidates(const Pass& pass) {
    std::vector<Upload> candidates;
    for (const QString& sha : pass.settled) {
        if (rejected_.contains(sha) || !host_.has(sha)) continue;
        if (const auto name = pass.key ? seal_->cipherSHA(sha) : sha) candidates.push_back({sha, *name});
    }
    return candidates;
}

Task<> ZVProfileBlobs::uploadMissing(const Pass& pass, std::vector<Upload> chunk) {
    QStringList names;
    for (const Upload& image : chunk) names << image.name;
    const QStringList missing =
        co_await pass.access.authorized([&](QString token) { return pass.client.have(token, names); });

    for (const QString& name : names) {
        if (missing.contains(name)) {
            index_.remove(name);
        } else {
            index_.add(name);
        }
    }
    for (const Upload& image : chunk) {
        if (missing.contains(image.name) && host_.canTransfer()) co_await upload(pass, image);
    }
}

std::optional<QByteArray> ZVProfileBlobs::bytesToUpload(const Pass& pass, const Upload& image) const {
    auto plain = host_.read(image.sha);
    if (!plain || ZVSealFormat::sha(*plain) != image.sha) return std::nullopt;
    if (!pass.key) return plain;
    const QByteArray sealed = pass.key->sealBlob(*plain, image.sha);
    return ZVSealFormat::sha(sealed) == image.name ? std::optional(sealed) : std::nullopt;
}

Task<> ZVProfileBlobs::upload(const Pass& pass, Upload image) {
    using Result = ZVProfileClient::BlobPutResult;
    const auto bytes = bytesToUpload(pass, image);
    if (!bytes) co_return;

    const auto put = [&](QString token) { return pass.client.putBlob(token, image.name, *bytes); };
    switch (co_await pass.access.authorized(put)) {
    case Result::created:
    case Result::exists: index_.add(image.name); break;
    case Result::hashMismatch:
        rejected_.insert(image.sha);
        log_("профиль: картинка не принята (хеш)");
        break;
    case Result::tooLarge:
    case Result::overQuota:
        rejected_.insert(image.sha);
        tooLargeNow_.insert(image.sha);
        log_("профиль: картинка не принята по размеру");
        break;
    }
}

std::set<QString> ZVProfileBlobs::unusedNames(const Pass& pass) const {
    std::set<QString> unused = index_.known();
    for (const auto& [sha, ref] : pass.referenced) {
        // Until its sealed copy has arrived, the plain blob is the only one that the service has.
        const auto sealed = sealedName(pass, sha);
        unused.erase(sealed && index_.known().contains(*sealed) ? *sealed : sha);
    }
    return unused;
}

Task<> ZVProfileBlobs::deleteFromService(const Pass& pass, QString name) {
    try {
        co_await pass.access.authorized([&](QString token) { return pass.client.deleteBlob(token, name); });
    } catch (const ZVAccountError& error) {
        if (!isNotFound(error)) throw; // another device may have been first
    }
    index_.remove(name);
}

} // namespace zv
