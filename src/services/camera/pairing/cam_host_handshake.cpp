#include "runtime/encoding.h"
#include "services/camera/pairing/cam_host.h"
#include "services/camera/pairing/cam_labels.h"

namespace zv {

using namespace CamKeySchedule;

/// The host's side of the handshake on one connection. Each side proves itself twice over the same transcript:
/// by its identity's signature, and by a key that only a holder of the offer's secret or the pair key can derive.
class CamHost::Handshake {
public:
    Handshake(CamHost& host, std::shared_ptr<FrameConn> connection, QString who)
        : host_(host), identity_(*host.identity_), connection_(std::move(connection)), who_(std::move(who)) {}

    Task<std::shared_ptr<CamSession>> run() {
        co_await receiveHello();
        const QByteArray salt = isPairing() ? offeredSecret() : co_await storedPairKey();
        const QByteArray transcript = co_await sendReply(salt);

        CamSession::Seals seals{.send = CamSeal(keys_.s2c), .receive = CamSeal(keys_.c2s)};
        const CamProof proof = co_await receiveProof(transcript);
        co_await record(fromUtf8(seals.receive.open(proof.sealedName).toStdString()));
        co_await connection_->send(CamWelcome{seals.send.seal(nameBytes(host_.config_.name))}.encoded());

        if (isPairing()) host_.fire(CamHostEvents::Paired{peer_});
        host_.log_((isPairing() ? "paired: " : "back: ") + peer_.name + ' ' + peer_.shortId() + " from " + who_);
        co_return std::make_shared<CamSession>(peer_, hello_.mode, "incoming " + who_, connection_, host_.book_, seals);
    }

private:
    [[nodiscard]] bool isPairing() const { return hello_.mode == CamMode::pair; }

    [[noreturn]] void refuse(CamRefusal reason, const QString& text) {
        connection_->write(signedRefusal(reason, helloBytes_, identity_));
        host_.fire(CamHostEvents::Refused{reason, text + who_});
        throw CamError::rejected(reason);
    }

    [[noreturn]] void refuseAsUnknown() {
        refuse(CamRefusal::forgotten,
               "unknown camera " + toHex(CamIdentity::fingerprint(hello_.identityKey)) + " from ");
    }

    Task<> receiveHello() {
        helloBytes_ = co_await connection_->receive(kCamLargestHello);
        const auto decoded = CamHello::decode(helloBytes_);
        if (const auto* flaw = std::get_if<CamHello::Flaw>(&decoded)) refuse(flaw->reason, flaw->text);
        hello_ = std::get<CamHello>(decoded);
    }

    QByteArray offeredSecret() {
        const auto offer = host_.offers_.find(hello_.pairID);
        if (offer == host_.offers_.end() || offer->second.expires <= host_.clock_.now()) {
            refuse(CamRefusal::unknownPair, "unknown/expired pair " + toHex(hello_.pairID) + " from ");
        }
        return offer->second.secret;
    }

    Task<QByteArray> storedPairKey() {
        const auto known = co_await host_.book_.peer(hello_.identityKey);
        if (!known) refuseAsUnknown();
        peer_ = *known;
        co_return peer_.pairKey;
    }

    /// Gives the transcript that the camera has to sign.
    Task<QByteArray> sendReply(QByteArray salt) {
        const os::Key ephemeral = os::randomKey();
        CamReply reply{.eS = toByteArray(os::x25519PublicKey(ephemeral)), .macPub = identity_.publicKey()};
        const QByteArray transcript = th1(helloBytes_, reply.eS, reply.macPub);
        keys_ = derive(shared(ephemeral, hello_.ephemeralKey), salt, transcript);
        reply.sigS = identity_.sign(signedS(transcript));
        reply.proofS = hmac(keys_.kS, CamLabels::hostProof, transcript);
        co_await connection_->send(reply.encoded());
        co_return th2(transcript, reply.sigS, reply.proofS);
    }

    Task<CamProof> receiveProof(QByteArray transcript) {
        const QByteArray payload = co_await connection_->receive(kCamLargestHandshakeMessage);
        if (const auto rejection = refusal(payload)) throw *rejection;
        const auto proof = CamProof::decode(payload);
        if (!proof) refuse(CamRefusal::malformed, "bad client from ");
        if (!equal(proof->proof, hmac(keys_.kC, CamLabels::cameraProof, transcript)))
            refuse(CamRefusal::auth, "client proof mismatch from ");
        if (!verify(hello_.identityKey, proof->signature, signedC(transcript)))
            refuse(CamRefusal::auth, "client signature mismatch from ");
        co_return *proof;
    }

    /// An offer is used up only here, so a failed attempt leaves it for another try.
    Task<> record(QString cameraName) {
        const double now = host_.clock_.now();
        peer_.name = std::move(cameraName);
        peer_.lastSeen = now;
        if (!isPairing()) {
            if (!co_await host_.book_.refresh(peer_)) refuseAsUnknown();
            co_return;
        }
        if (host_.offers_.erase(hello_.pairID) == 0) refuse(CamRefusal::unknownPair, "offer already used, from ");
        peer_.publicKey = hello_.identityKey;
        peer_.pairKey = toByteArray(keys_.pairKey);
        peer_.pairedAt = now;
        co_await host_.book_.save(peer_);
    }

    CamHost& host_;
    const CamIdentity identity_;
    std::shared_ptr<FrameConn> connection_;
    QString who_;
    QByteArray helloBytes_;
    CamHello hello_;
    CamKeys keys_{};
    CamPeer peer_;
};

Task<std::shared_ptr<CamSession>> CamHost::handshake(std::shared_ptr<FrameConn> connection, QString who) {
    if (!identity_) throw CamError::network("no identity");
    co_return co_await Handshake(*this, std::move(connection), std::move(who)).run();
}

} // namespace zv
