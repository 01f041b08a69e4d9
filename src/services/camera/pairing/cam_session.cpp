#include "services/camera/pairing/cam_session.h"

namespace zv {
namespace {

constexpr char kSealedFrameMark = 0x30;
constexpr qsizetype kLargestFrame = 1 << 20;

} // namespace

QByteArray CamMessage::encoded() const {
    return static_cast<char>(kind) + (kind == Kind::role ? QByteArray(1, static_cast<char>(role)) : payload);
}

CamMessage CamMessage::decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) throw CamError::protocolError("empty message");
    const auto kind = static_cast<Kind>(bytes.front());
    switch (kind) {
    case Kind::role:
        if (bytes.size() != 2 || static_cast<CamRole>(bytes.back()) > CamRole::active)
            throw CamError::protocolError("role");
        return withRole(static_cast<CamRole>(bytes.back()));
    case Kind::requestActive:
    case Kind::forgotten:
    case Kind::bye: return {kind};
    case Kind::app: return app(bytes.mid(1));
    }
    throw CamError::protocolError("message kind " + QString::number(static_cast<int>(kind)));
}

CamSession::CamSession(CamPeer peer, CamMode mode, QString via, std::shared_ptr<FrameConn> connection, CamPairBook book,
                       Seals seals)
    : peer_(std::move(peer)),
      mode_(mode),
      via_(std::move(via)),
      connection_(std::move(connection)),
      book_(std::move(book)),
      seals_(seals) {}

void CamSession::post(const CamMessage& message) {
    connection_->write(kSealedFrameMark + seals_.send.seal(message.encoded()));
}

Task<> CamSession::send(CamMessage message) {
    post(message);
    co_await connection_->flush();
}

Task<CamMessage> CamSession::receive() {
    const QByteArray frame = co_await connection_->receive(kLargestFrame);
    if (!frame.startsWith(kSealedFrameMark)) throw CamError::protocolError("not a sealed frame");
    CamMessage message = CamMessage::decode(seals_.receive.open(frame.mid(1)));
    if (message.kind == CamMessage::Kind::forgotten) {
        try {
            co_await uncancellable(book_.forget(peer_.id()));
        } catch (const std::runtime_error&) {
            // The record that stays is refused, and then removed, at the next attempt to use it.
        }
        close();
    }
    co_return message;
}

Task<> CamSession::forgetPeer() {
    co_await book_.forget(peer_.id());
    try {
        co_await send({CamMessage::Kind::forgotten});
    } catch (const CamError&) {
        // The peer learns of it when it next connects.
    }
    close();
}

} // namespace zv
