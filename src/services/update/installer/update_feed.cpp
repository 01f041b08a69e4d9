#include "services/update/installer/update_feed.h"

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "runtime/numbers.h"
#include "runtime/resources.h"

#include <QFile>
#include <QUrl>

namespace zv {
namespace {

UpdateItem readItem(const Json& entry) {
    const auto version = jsonText(entry, "version");
    const auto build = jsonInteger(entry, "build");
    if (!version || !build)
        throw UpdateError(UpdateError::Code::badFeed, "A release in the update feed has no version.");

    UpdateItem item{*version, QString::number(*build), jsonText(entry, "channel").value_or("")};
    if (item.channel == "stable") item.channel.clear();
    item.properties = entry;
    if (const auto url = jsonText(entry, "url")) {
        item.package = UpdatePackage::checked(*url, jsonInteger(entry, "length").value_or(0),
                                              jsonText(entry, "sha256").value_or(""));
        const std::int64_t unpacked = jsonInteger(entry, "unpackedLength").value_or(0);
        if (!item.package || unpacked <= 0)
            throw UpdateError(UpdateError::Code::badFeed, "A release in the update feed has no usable package.");
        item.package->unpackedLength = unpacked;
    }
    return item;
}

} // namespace

bool isWebAddress(const QString& text) {
    // Compared as text, since QUrl would lower the scheme's case.
    return (text.startsWith("https:") || text.startsWith("http:")) && QUrl(text, QUrl::StrictMode).isValid();
}

bool isSecureWebAddress(const QString& text) {
    return text.startsWith("https:") && isWebAddress(text);
}

std::optional<UpdateFeedSource> UpdateFeedSource::from(const Json& info) {
    const QString url = jsonText(info, kAddressEntry).value_or("");
    const auto key = parseBase64(jsonText(info, kKeyEntry).value_or(""));
    if (!isWebAddress(url) || !key || key->size() != os::kKeyBytes) return std::nullopt;
    return UpdateFeedSource{url, *key};
}

std::optional<UpdatePackage> UpdatePackage::checked(const QString& url, std::int64_t length, const QString& sha256) {
    const auto digest = parseHex(sha256);
    if (!isSecureWebAddress(url) || length <= 0 || !digest || digest->size() != os::kDigestBytes) return std::nullopt;
    return UpdatePackage{url, length, toHex(*digest)};
}

bool UpdatePackage::matches(const std::filesystem::path& path) const {
    constexpr qint64 kChunkBytes = 1 << 20;
    QFile file(fromPath(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() != length) return false;
    os::Sha256 hash;
    for (QByteArray chunk; !(chunk = file.read(kChunkBytes)).isEmpty();) hash.update(byteSpan(chunk));
    return toHex(toByteArray(hash.digest())) == sha256;
}

std::int64_t UpdateItem::build() const {
    return parseInteger(version).value_or(0);
}

UpdateFeed openUpdateFeed(const QByteArray& signedFeed, const QByteArray& publicKey) {
    const qsizetype lineEnd = signedFeed.indexOf('\n');
    const auto signature = lineEnd < 0 ? std::nullopt : parseBase64(QString::fromLatin1(signedFeed.left(lineEnd)));
    const QByteArray document = signedFeed.mid(lineEnd + 1);
    if (!signature || !os::ed25519Verify(byteSpan(publicKey), byteSpan(document), byteSpan(*signature))) {
        throw UpdateError(UpdateError::Code::badFeed, "The update feed is not signed with the expected key.");
    }

    const Json feed = parseJsonObject(document).value_or(Json());
    const Json* entries = jsonArray(feed, "items");
    if (!entries) throw UpdateError(UpdateError::Code::badFeed, "The update feed has no list of releases.");
    const auto published = feed.contains("published") ? jsonInteger(feed, "published") : std::optional<std::int64_t>(0);
    if (!published || *published < 0)
        throw UpdateError(UpdateError::Code::badFeed, "The update feed does not say when it was signed.");
    UpdateFeed opened{.published = *published, .items = {}};
    for (const Json& entry : *entries) opened.items.push_back(readItem(entry));
    return opened;
}

std::optional<UpdateItem> bestUpdate(const std::vector<UpdateItem>& items, std::int64_t runningBuild,
                                     const QStringList& allowedChannels) {
    std::optional<UpdateItem> best;
    for (const UpdateItem& item : items) {
        const bool allowed = item.channel.isEmpty() || allowedChannels.contains(item.channel);
        if (allowed && item.build() > (best ? best->build() : runningBuild)) best = item;
    }
    return best;
}

} // namespace zv
