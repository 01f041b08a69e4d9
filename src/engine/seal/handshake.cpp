#include "engine/seal/handshake.h"

#include "engine/seal/labels.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeadBytes = 4;
constexpr int kGoOn = 1;
constexpr int kFinished = 0;

struct MessageForm {
    std::uint8_t number;
    SealRole sender;
    std::size_t bytes;
};
constexpr MessageForm kCommit{1, SealRole::performer, kHandshakeShortBytes};
constexpr MessageForm kHello{2, SealRole::producer, kHandshakeLongBytes};
constexpr MessageForm kReveal{3, SealRole::performer, kHandshakeLongBytes};
constexpr MessageForm kConfirm{4, SealRole::producer, kHandshakeShortBytes};

// Every message is a head and one or two fields of 32 bytes.

ByteWriter& writeHead(ByteWriter& out, const MessageForm& form) {
    return out.u8(form.number).u8(kVersion).u8(static_cast<std::uint8_t>(form.sender)).u8(0);
}

os::KeyView firstField(ByteView message) {
    return message.subspan<kHeadBytes, os::kKeyBytes>();
}

os::KeyView secondField(ByteView message) {
    return message.subspan<kHandshakeShortBytes, os::kKeyBytes>();
}

int checkForm(ByteView message, const MessageForm& form) {
    ByteReader head(message);
    if (message.size() < kHeadBytes || head.u8() != form.number) return kSealMalformed;
    if (head.u8() != kVersion) return kSealOtherVersion;
    const bool wellFormed =
        message.size() == form.bytes && head.u8() == static_cast<std::uint8_t>(form.sender) && head.u8() == 0;
    return wellFormed ? 0 : kSealMalformed;
}

os::Digest commitmentTo(os::KeyView publicKey) {
    os::Sha256 hash;
    hash.update(asBytes(seal_labels::kCommit));
    hash.update(publicKey);
    return hash.digest();
}

os::Digest helloProof(const zv_seal_hs& hs, ByteView hello) {
    std::array<std::uint8_t, seal_labels::kHello.size() + kHandshakeShortBytes + os::kDigestBytes> text{};
    ByteWriter(text).text(seal_labels::kHello).bytes(hello.first(kHandshakeShortBytes)).bytes(firstField(hs.commit));
    return os::hmacSha256(hs.auth_key, text);
}

bool deriveKeys(zv_seal_hs& hs, os::KeyView peerPublicKey, ByteView reveal) {
    SealKey shared{};
    if (zv_seal_dh(shared, hs.private_key, peerPublicKey) < 0) return false;

    os::Sha256 transcript;
    transcript.update(asBytes(seal_labels::kTranscript));
    transcript.update(hs.commit);
    transcript.update(hs.hello);
    transcript.update(reveal.first(kHandshakeShortBytes));
    zv_seal_kdf(shared, hs.room_secret, transcript.digest(), hs.keys);
    os::wipe(shared);
    return true;
}

int sendCommit(zv_seal_hs& hs, ByteWriter& out) {
    writeHead(out, kCommit).bytes(commitmentTo(hs.public_key));
    std::ranges::copy(out.written(), hs.commit.begin());
    hs.state = HandshakeState::awaitingHello;
    return kGoOn;
}

int takeCommit(zv_seal_hs& hs, ByteView commit, ByteWriter& out) {
    if (const int fault = checkForm(commit, kCommit)) return fault;
    std::ranges::copy(commit, hs.commit.begin());

    writeHead(out, kHello).bytes(hs.public_key);
    out.bytes(helloProof(hs, out.written()));
    std::ranges::copy(out.written(), hs.hello.begin());
    hs.state = HandshakeState::awaitingReveal;
    return kGoOn;
}

int takeHello(zv_seal_hs& hs, ByteView hello, ByteWriter& out) {
    if (const int fault = checkForm(hello, kHello)) return fault;
    if (!os::constantTimeEqual(secondField(hello), helloProof(hs, hello))) return kSealNotAuthentic;
    std::ranges::copy(hello, hs.hello.begin());

    writeHead(out, kReveal).bytes(hs.public_key);
    if (!deriveKeys(hs, firstField(hello), out.written())) return kSealNotAuthentic;
    out.bytes(hs.keys.performer_confirmation);
    hs.state = HandshakeState::awaitingConfirm;
    return kGoOn;
}

int takeReveal(zv_seal_hs& hs, ByteView reveal, ByteWriter& out) {
    if (const int fault = checkForm(reveal, kReveal)) return fault;
    const bool authentic = os::constantTimeEqual(commitmentTo(firstField(reveal)), firstField(hs.commit)) &&
                           deriveKeys(hs, firstField(reveal), reveal) &&
                           os::constantTimeEqual(secondField(reveal), hs.keys.performer_confirmation);
    if (!authentic) return kSealNotAuthentic;
    writeHead(out, kConfirm).bytes(hs.keys.producer_confirmation);
    return kFinished;
}

int takeConfirm(const zv_seal_hs& hs, ByteView confirm) {
    if (const int fault = checkForm(confirm, kConfirm)) return fault;
    return os::constantTimeEqual(firstField(confirm), hs.keys.producer_confirmation) ? kFinished : kSealNotAuthentic;
}

int take(zv_seal_hs& hs, ByteView message, ByteWriter& out) {
    switch (hs.state) {
    case HandshakeState::awaitingCommit: return takeCommit(hs, message, out);
    case HandshakeState::awaitingHello: return takeHello(hs, message, out);
    case HandshakeState::awaitingReveal: return takeReveal(hs, message, out);
    case HandshakeState::awaitingConfirm: return takeConfirm(hs, message);
    default: return kSealWrongState;
    }
}

bool isRunning(HandshakeState state) {
    return state != HandshakeState::idle && state != HandshakeState::finished && state != HandshakeState::failed;
}

} // namespace

int zv_seal_hs_start(zv_seal_hs& hs, SealRole role, const SealKey& room_secret) {
    SealKey privateKey = os::randomKey();
    const int result = zv_seal_hs_start_det(hs, role, room_secret, privateKey);
    os::wipe(privateKey);
    return result;
}

int zv_seal_hs_start_det(zv_seal_hs& hs, SealRole role, const SealKey& room_secret, const SealKey& private_key) {
    if (role != SealRole::producer && role != SealRole::performer) return kSealBadArguments;
    wipeRecord(hs);
    hs.role = role;
    hs.room_secret = room_secret;
    hs.private_key = private_key;
    hs.public_key = os::x25519PublicKey(private_key);
    zv_seal_hkdf(seal_labels::kAuthSalt, room_secret, seal_labels::kAuthInfo, hs.auth_key);
    hs.state = role == SealRole::performer ? HandshakeState::readyToCommit : HandshakeState::awaitingCommit;
    return 0;
}

int zv_seal_hs_step(zv_seal_hs& hs, std::optional<ByteView> message, ByteSpan out, std::size_t& length,
                    zv_seal_sess& session) {
    length = 0;
    if (!isRunning(hs.state)) return kSealWrongState;
    if (out.size() < kHandshakeLongBytes) return kSealNoRoom;

    ByteWriter reply(out);
    int result = kGoOn;
    if (message) {
        result = take(hs, *message, reply);
    } else if (hs.state == HandshakeState::readyToCommit) {
        result = sendCommit(hs, reply);
    }

    if (result >= 0) length = reply.size();
    if (result == kFinished) zv_seal_install(session, hs.role, hs.keys);
    if (result != kGoOn) {
        wipeRecord(hs);
        hs.state = result == kFinished ? HandshakeState::finished : HandshakeState::failed;
    }
    return result;
}

void zv_seal_hs_abort(zv_seal_hs& hs) {
    wipeRecord(hs);
}

} // namespace zv
