#include "services/camera/pairing/cam_pair_book.h"

#include "runtime/background.h"
#include "runtime/dates.h"
#include "runtime/encoding.h"
#include "runtime/json.h"
#include "services/camera/pairing/cam_net.h"

#include <algorithm>

namespace zv {
namespace {

constexpr const char* kIdentityItem = "identity";
constexpr const char* kPeerPrefix = "peer.";

std::optional<CamPeer> readPeer(CamSecureStore& store, const QString& item) {
    const auto record = store.read(item);
    return record ? CamPeer::decode(*record) : std::nullopt;
}

std::optional<CamPeer> findPeer(CamSecureStore& store, const QByteArray& publicKey) {
    const auto peer = readPeer(store, kPeerPrefix + CamPeer{publicKey}.id());
    return peer && peer->publicKey == publicKey ? peer : std::nullopt;
}

void writePeer(CamSecureStore& store, const CamPeer& peer) {
    store.write(kPeerPrefix + peer.id(), peer.encoded());
}

std::optional<QByteArray> bytesMember(const Json& record, std::string_view key) {
    const auto text = jsonText(record, key);
    return text ? parseBase64(*text) : std::nullopt;
}

} // namespace

QString CamPeer::id() const {
    return toHex(fingerprint());
}

QString CamPeer::bonjourName() const {
    return CamNet::serviceName(fingerprint());
}

QByteArray CamPeer::encoded() const {
    Json record = {
        {"publicKey", toBase64(publicKey)},
        {"pairKey", toBase64(pairKey)},
        {"name", name},
        {"pairedAt", toSecondsSince2001(pairedAt)},
        {"hosts", hosts},
        {"port", port},
    };
    if (lastSeen) record["lastSeen"] = toSecondsSince2001(*lastSeen);
    return dumpJson(record);
}

std::optional<CamPeer> CamPeer::decode(const QByteArray& bytes) {
    const Json record = parseJsonObject(bytes).value_or(Json());
    const auto publicKey = bytesMember(record, "publicKey");
    const auto pairKey = bytesMember(record, "pairKey");
    const auto name = jsonText(record, "name");
    const auto pairedAt = jsonNumber(record, "pairedAt");
    const auto hosts = jsonTexts(record, "hosts");
    const auto port = jsonInteger(record, "port");
    if (!publicKey || !pairKey || !name || !pairedAt || !hosts || !port || !std::in_range<std::uint16_t>(*port))
        return std::nullopt;

    CamPeer peer{*publicKey,
                 *pairKey,
                 *name,
                 fromSecondsSince2001(*pairedAt),
                 std::nullopt,
                 *hosts,
                 static_cast<std::uint16_t>(*port)};
    if (const auto lastSeen = jsonNumber(record, "lastSeen")) peer.lastSeen = fromSecondsSince2001(*lastSeen);
    return peer;
}

CamPairBook::CamPairBook(std::shared_ptr<CamSecureStore> store) : shared_(std::make_shared<Shared>()) {
    shared_->store = std::move(store);
}

template <class Work>
auto CamPairBook::withStore(Work work) const {
    return inBackground([shared = shared_, work = std::move(work)] {
        const std::scoped_lock lock(shared->lock);
        return work(*shared->store);
    });
}

Task<CamIdentity> CamPairBook::identity() const {
    return withStore([](CamSecureStore& store) {
        os::Key key = os::randomKey();
        if (const auto stored = store.read(kIdentityItem); stored && stored->size() == os::kKeyBytes) {
            std::ranges::copy(byteSpan(*stored), key.begin());
        } else {
            store.write(kIdentityItem, toByteArray(key));
        }
        return CamIdentity(key);
    });
}

Task<std::optional<CamPeer>> CamPairBook::peer(QByteArray publicKey) const {
    return withStore([publicKey](CamSecureStore& store) { return findPeer(store, publicKey); });
}

Task<std::vector<CamPeer>> CamPairBook::all() const {
    return withStore([](CamSecureStore& store) {
        std::vector<CamPeer> peers;
        for (const QString& item : store.keys(kPeerPrefix)) {
            if (auto peer = readPeer(store, item)) peers.push_back(std::move(*peer));
        }
        std::ranges::stable_sort(peers, {}, &CamPeer::pairedAt);
        return peers;
    });
}

Task<> CamPairBook::save(CamPeer peer) const {
    return withStore([peer](CamSecureStore& store) { writePeer(store, peer); });
}

Task<bool> CamPairBook::refresh(CamPeer peer) const {
    return withStore([peer](CamSecureStore& store) {
        // Another pair key means that it was forgotten and paired anew; that record is the one to keep.
        const auto stored = findPeer(store, peer.publicKey);
        if (!stored || stored->pairKey != peer.pairKey) return false;
        writePeer(store, peer);
        return true;
    });
}

Task<> CamPairBook::forget(QString id) const {
    return withStore([id](CamSecureStore& store) { store.remove(kPeerPrefix + id); });
}

} // namespace zv
