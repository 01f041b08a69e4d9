#include "runtime/encoding.h"
#include "services/camera/pairing/cam_client.h"
#include "services/camera/pairing/cam_labels.h"

namespace zv {

using namespace CamKeySchedule;

/// The camera's side of the handshake on one route.
class CamClient::Handshake {
public:
    Handshake(CamClient& client, CamIdentity identity, std::shared_ptr<FrameConn> connection, const Route& route)
        : client_(client),
          identity_(identity),
          connection_(std::move(connection)),
          route_(route),
          code_(std::get_if<CamCode>(&route.target)),
          known_(std::get_if<CamPeer>(&route.target)) {}

    /// Up to the point where the host has proved itself.
    Task<> greet() {
        const os::Key ephemeral = os::randomKey();
        hello_ = CamHello{mode(), code_ ? code_->pairID : QByteArray(), toByteArray(os::x25519PublicKey(ephemeral)),
                          identity_.publicKey()}
                     .encoded();
        co_await connection_->send(hello_);

        const auto reply = CamReply::decode(co_await receive());
        if (!reply) throw CamError::protocolError("bad server hello");
        if (!expects(reply->macPub)) refuse(CamError::wrongMacKey());
        const QByteArray transcript = th1(hello_, reply->eS, reply->macPub);
        keys_ = derive(shared(ephemeral, reply->eS), code_ ? code_->secret : known_->pairKey, transcript);
        if (!verify(reply->macPub, reply->sigS, signedS(transcript))) refuse(CamError::wrongMacKey());
        if (!equal(reply->proofS, hmac(keys_.kS, CamLabels::hostProof, transcript)))
            refuse(CamFinal(CamError::badServerProof()));

        hostKey_ = reply->macPub;
        transcript_ = th2(transcript, reply->sigS, reply->proofS);
    }

    Task<std::shared_ptr<CamSession>> prove() {
        CamSession::Seals seals{.send = CamSeal(keys_.c2s), .receive = CamSeal(keys_.s2c)};
        co_await connection_->send(CamProof{identity_.sign(signedC(transcript_)),
                                            hmac(keys_.kC, CamLabels::cameraProof, transcript_),
                                            seals.send.seal(nameBytes(client_.name_))}
                                       .encoded());
        const auto welcome = CamWelcome::decode(co_await receive());
        if (!welcome) throw CamError::protocolError("bad ok");
        const QString hostName = fromUtf8(seals.receive.open(welcome->sealedName).toStdString());

        CamPeer host = co_await hostRecord();
        host.name = hostName;
        host.lastSeen = client_.clock_.now();
        if (route_.isDirect()) rememberAddress(host);
        co_await client_.book_.save(host);
        co_return std::make_shared<CamSession>(host, mode(), route_.via, connection_, client_.book_, seals);
    }

private:
    [[nodiscard]] CamMode mode() const { return code_ ? CamMode::pair : CamMode::known; }

    [[nodiscard]] bool expects(const QByteArray& key) const {
        return code_ ? equal(CamIdentity::fingerprint(key), code_->macFingerprint) : equal(key, known_->publicKey);
    }

    template <class Error>
    [[noreturn]] void refuse(const Error& error) {
        connection_->write(cameraRefusal());
        throw error;
    }

    Task<QByteArray> receive() {
        const QByteArray payload = co_await connection_->receive(kCamLargestHandshakeMessage);
        if (const auto refused = macRefusal(payload, hello_, std::bind_front(&Handshake::expects, this)))
            std::rethrow_exception(refused);
        co_return payload;
    }

    Task<CamPeer> hostRecord() {
        if (code_) {
            co_return CamPeer{.publicKey = hostKey_,
                              .pairKey = toByteArray(keys_.pairKey),
                              .pairedAt = client_.clock_.now(),
                              .hosts = code_->hosts,
                              .port = code_->port};
        }
        try {
            co_return (co_await client_.book_.peer(known_->publicKey)).value_or(*known_);
        } catch (const std::runtime_error&) {
            co_return *known_;
        }
    }

    void rememberAddress(CamPeer& host) const {
        host.hosts.removeAll(connection_->remoteHost());
        host.hosts.prepend(connection_->remoteHost());
        host.hosts = host.hosts.mid(0, CamCode::maxHosts);
        host.port = connection_->remotePort();
    }

    CamClient& client_;
    const CamIdentity identity_;
    std::shared_ptr<FrameConn> connection_;
    const Route& route_;
    const CamCode* code_; ///< exactly one of these two is set
    const CamPeer* known_;
    QByteArray hello_;
    QByteArray hostKey_;
    QByteArray transcript_;
    CamKeys keys_{};
};

Task<std::shared_ptr<CamSession>> CamClient::handshake(std::shared_ptr<FrameConn> connection, const Route& route,
                                                       Call& call) {
    Handshake handshake(*this, co_await book_.identity(), std::move(connection), route);
    co_await handshake.greet();

    while (call.proving) co_await *call.proving;
    call.proving.emplace();
    try {
        co_return co_await handshake.prove(); // the turn is never passed on: the race cancels those who wait for it
    } catch (...) {
        std::exchange(call.proving, std::nullopt)->resolve();
        throw;
    }
}

} // namespace zv
