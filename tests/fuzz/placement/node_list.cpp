// What a node list's endpoint, whoever stands on its path, or the list's cache can make the application read: any
// bytes as the signed envelope, and any document signed with the list's key, whose nodes are then chosen among.

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "services/placement/bootstrap.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using namespace zv;

const os::Key& seed() {
    static const os::Key bytes = [] {
        os::Key key{};
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 5 + 3);
        return key;
    }();
    return bytes;
}

const std::vector<os::Key>& trusted() {
    static const std::vector<os::Key> keys{os::ed25519PublicKey(seed())};
    return keys;
}

std::optional<BootstrapList> opened(const QByteArray& envelope) {
    constexpr double kNow = 1'800'000'000;
    try {
        return Bootstrap::verify(envelope, trusted(), kNow);
    } catch (const BootstrapError&) {
        return std::nullopt;
    }
}

/// A list that passed reads back as itself from the form in which the service writes one, passes again, and its
/// choice is one of its nodes.
void checkList(const BootstrapList& list) {
    if (list.nodes.empty()) std::abort();
    const auto again = decodeRecord(parseJson(dumpJson(list.json())), BootstrapList::decode);
    if (!again || *again != list) std::abort();
    try {
        Bootstrap::check(*again, std::nullopt);
    } catch (const BootstrapError&) {
        std::abort();
    }
    const std::optional<BootstrapNode> preferred = list.preferred();
    if (!preferred || std::ranges::find(list.nodes, *preferred) == list.nodes.end()) std::abort();
    if (list.roomHosts().size() != std::ssize(list.nodes)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Unsigned, nothing opens: the fuzzer cannot forge the signature.
    if (opened(bytes)) std::abort();

    const QByteArray signature = toByteArray(os::ed25519Sign(seed(), byteSpan(bytes)));
    const Json envelope = {{"v", 1}, {"payload", toBase64(bytes)}, {"sig", toBase64(signature)}};
    if (const auto list = opened(dumpJson(envelope))) checkList(*list);
    return 0;
}
