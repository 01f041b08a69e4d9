#include "services/camera/pairing/frame_conn.h"

#include "runtime/byte_cursor.h"
#include "services/camera/pairing/cam_error.h"
#include "services/camera/pairing/cam_net.h"

namespace zv {

std::optional<QByteArray> takeFrame(QByteArray& buffer, qsizetype max) {
    ByteCursor cursor(buffer);
    const qsizetype length = cursor.bigEndian<std::uint32_t>();
    if (length > max) throw CamError::protocolError("frame too long (" + QString::number(length) + ")");
    QByteArray payload = cursor.take(length);
    if (!cursor.ok()) return std::nullopt;
    buffer = cursor.rest();
    return payload;
}

QString plainAddress(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return (isIpv4 ? QHostAddress(ipv4) : address).toString();
}

FrameConn::FrameConn(std::unique_ptr<QTcpSocket> connected)
    : socket_(std::move(connected)),
      remoteHost_(plainAddress(socket_->peerAddress())),
      remotePort_(socket_->peerPort()) {
    socket_->setParent(nullptr);
    CamNet::applyTcpParameters(*socket_);
    const auto wakeUp = [this] { wake(); };
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, socket_.get(), wakeUp);
    QObject::connect(socket_.get(), &QTcpSocket::bytesWritten, socket_.get(), wakeUp);
    QObject::connect(socket_.get(), &QTcpSocket::stateChanged, socket_.get(), wakeUp);
}

FrameConn::~FrameConn() {
    socket_->disconnect();
    socket_->abort();
}

void FrameConn::wake() {
    std::exchange(activity_, {}).resolve();
}

QString FrameConn::failureText() const {
    return cancelled_ ? "Operation canceled" : socket_->errorString();
}

void FrameConn::write(const QByteArray& payload) {
    if (!isOpen()) return;
    socket_->write(bigEndian(static_cast<std::uint32_t>(payload.size())) + payload);
    socket_->flush();
}

Task<> FrameConn::flush() {
    while (isOpen() && socket_->bytesToWrite() > 0) co_await activity_;
    if (!isOpen()) throw CamError::network("send: " + failureText());
}

Task<> FrameConn::send(QByteArray payload) {
    write(payload);
    co_await flush();
}

Task<QByteArray> FrameConn::receive(qsizetype max) {
    while (!cancelled_) {
        if (auto payload = takeFrame(buffer_, max)) co_return std::move(*payload);
        if (socket_->bytesAvailable() > 0) {
            buffer_ += socket_->readAll();
        } else if (isOpen()) {
            co_await activity_;
        } else if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
            throw CamError::closed();
        } else {
            break;
        }
    }
    throw CamError::network("receive: " + failureText());
}

void FrameConn::cancel() {
    if (std::exchange(cancelled_, true)) return;
    socket_->abort();
    wake();
}

} // namespace zv
