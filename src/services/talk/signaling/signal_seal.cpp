#include "services/talk/signaling/signal_seal.h"

#include "runtime/byte_cursor.h"
#include "runtime/encoding.h"
#include "runtime/numbers.h"
#include "services/talk/signaling/signal_labels.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace zv {
namespace {

constexpr qsizetype kSecretBytes = 32;
constexpr qsizetype kStreamBytes = 8;
constexpr std::uint32_t kLastCounter = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kRememberedStreams = 32;

std::string_view directionLabel(ZVTalkRole from) {
    return from == ZVTalkRole::producer ? SignalLabels::fromProducer : SignalLabels::fromArtist;
}

std::int64_t wholeMember(const Json& envelope, std::string_view key) {
    return saturate(jsonNumber(envelope, key).value_or(0));
}

} // namespace

os::Nonce ZVSignalSeal::Position::nonce() const {
    os::Nonce nonce{};
    std::ranges::copy(stream + bigEndian(counter), nonce.begin());
    return nonce;
}

QByteArray ZVSignalSeal::Position::aad(ZVTalkRole from) const {
    return toByteArray(os::asBytes(SignalLabels::associatedTag)) + toByteArray(os::asBytes(directionLabel(from))) +
           stream + bigEndian(std::uint64_t{counter});
}

std::optional<ZVSignalSeal::Position> ZVSignalSeal::Position::ofEnvelope(const Json& envelope) {
    if (jsonText(envelope, "kind") != "sealed" || wholeMember(envelope, "v") != version) return std::nullopt;
    const auto stream = parseHex(jsonText(envelope, "s").value_or(QString()));
    const std::int64_t counter = wholeMember(envelope, "n");
    if (!stream || stream->size() != kStreamBytes || counter < 1 || counter > kLastCounter) return std::nullopt;
    return Position{*stream, static_cast<std::uint32_t>(counter)};
}

ZVSignalSeal::ZVSignalSeal(ZVTalkRole role, SecretSource secret) : role_(role), secret_(std::move(secret)) {}

ZVSignalSeal::ZVSignalSeal(ZVTalkRole role, QByteArray secret)
    : ZVSignalSeal(role, [secret = std::move(secret)] { return secret; }) {}

ZVSignalSeal::~ZVSignalSeal() {
    os::wipe(sendKey_);
    os::wipe(recvKey_);
}

os::Key ZVSignalSeal::key(const QByteArray& secret, ZVTalkRole from) {
    os::Key key{};
    os::hkdfSha256(os::asBytes(SignalLabels::salt), byteSpan(secret), os::asBytes(directionLabel(from)), key);
    return key;
}

std::optional<Json> ZVSignalSeal::seal(const Json& message) {
    const auto plain = encodeSignal(message);
    if (!plain || !ready()) return std::nullopt;
    if (sent_.counter == kLastCounter) newStream();
    ++sent_.counter;

    std::vector<std::uint8_t> sealed(static_cast<std::size_t>(plain->size()) + os::kTagBytes);
    os::aeadSeal(sendKey_, sent_.nonce(), byteSpan(sent_.aad(role_)), byteSpan(*plain), sealed);
    return Json{{"kind", "sealed"},
                {"v", version},
                {"s", toHex(sent_.stream)},
                {"n", sent_.counter},
                {"c", toBase64(toByteArray(sealed))}};
}

std::optional<Json> ZVSignalSeal::open(const Json& envelope) {
    const auto position = Position::ofEnvelope(envelope);
    const QByteArray content = parseBase64(jsonText(envelope, "c").value_or(QString())).value_or(QByteArray());
    const os::ByteView sealed = byteSpan(content);
    if (!position || sealed.size() < os::kTagBytes || !ready() || isReplay(*position)) return std::nullopt;

    std::vector<std::uint8_t> plain(sealed.size() - os::kTagBytes);
    const QByteArray aad = position->aad(otherSide(role_));
    if (!os::aeadOpen(recvKey_, position->nonce(), byteSpan(aad), sealed, plain)) return std::nullopt;
    auto message = parseJsonObject(toByteArray(plain));
    if (message) recordAccepted(*position);
    return message;
}

bool ZVSignalSeal::ready() {
    const auto secret = secret_();
    if (!secret || secret->size() != kSecretBytes) return false;
    const os::Digest keyID = os::sha256(byteSpan(*secret));
    if (keyID == keyID_) return true;

    keyID_ = keyID;
    sendKey_ = key(*secret, role_);
    recvKey_ = key(*secret, otherSide(role_));
    newStream();
    seen_.clear();
    return true;
}

void ZVSignalSeal::newStream() {
    std::array<std::uint8_t, kStreamBytes> stream{};
    os::randomBytes(stream);
    sent_ = {toByteArray(stream), 0};
}

bool ZVSignalSeal::isReplay(const Position& position) const {
    const auto last = std::ranges::find(seen_, position.stream, &Position::stream);
    return last != seen_.end() && last->counter >= position.counter;
}

void ZVSignalSeal::recordAccepted(const Position& position) {
    if (const auto last = std::ranges::find(seen_, position.stream, &Position::stream); last != seen_.end()) {
        *last = position;
        return;
    }
    if (seen_.size() == kRememberedStreams) seen_.pop_front();
    seen_.push_back(position);
}

} // namespace zv
