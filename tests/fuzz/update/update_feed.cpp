// What the update server, or whoever stands on its path, can make the application read: any bytes as the signed feed,
// and any document signed with the feed's key, whose releases and driver entries are then read.

#include "services/update/installer/update_feed.h"
#include "os/crypto.h"
#include "runtime/encoding.h"
#include "services/update/driver/driver_notice.h"
#include "services/update/driver/driver_versions.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using namespace zv;

const os::Key& seed() {
    static const os::Key bytes = [] {
        os::Key key{};
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return key;
    }();
    return bytes;
}

std::optional<UpdateFeed> opened(const QByteArray& signedFeed) {
    try {
        return openUpdateFeed(signedFeed, toByteArray(os::ed25519PublicKey(seed())));
    } catch (const UpdateError& refused) {
        if (refused.code() != UpdateError::Code::badFeed) std::abort();
        return std::nullopt;
    }
}

bool isDigest(const QString& text) {
    return text.size() == 64 && std::ranges::all_of(text, [](QChar each) {
               return (each >= u'0' && each <= u'9') || (each >= u'a' && each <= u'f');
           });
}

void checkPackage(const UpdatePackage& package) {
    if (!isSecureWebAddress(package.url) || package.length <= 0 || !isDigest(package.sha256)) std::abort();
}

void checkItem(const UpdateItem& item) {
    if (item.channel == "stable" || item.version != QString::number(item.build())) std::abort();
    if (item.package) {
        checkPackage(*item.package);
        if (item.package->unpackedLength <= 0) std::abort();
    }
    if (const auto build = DriverNotice::required(item.properties); build && *build <= 0) std::abort();
    if (const auto offer = DriverOffer::from(item.properties)) {
        checkPackage(offer->package);
        const QString name = offer->fileName();
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains(QChar::Null))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Unsigned, nothing opens: the fuzzer cannot forge the signature.
    if (opened(bytes)) std::abort();

    const QByteArray signature = toByteArray(os::ed25519Sign(seed(), byteSpan(bytes)));
    const auto feed = opened(signature.toBase64() + '\n' + bytes);
    if (!feed) return 0;
    if (feed->published < 0) std::abort();
    for (const UpdateItem& item : feed->items) checkItem(item);
    if (const auto best = bestUpdate(feed->items, 9, {"beta"})) {
        if (best->build() <= 9 || (!best->channel.isEmpty() && best->channel != "beta")) std::abort();
    }
    return 0;
}
