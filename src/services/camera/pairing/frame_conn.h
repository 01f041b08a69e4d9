#pragma once

#include "runtime/task.h"

#include <QTcpSocket>
#include <memory>

namespace zv {

/// Takes the first frame (a 4-byte big-endian length, then the payload) out of `buffer`; none while it is
/// incomplete. Throws `CamError` as soon as the length is known to be above `max`.
[[nodiscard]] std::optional<QByteArray> takeFrame(QByteArray& buffer, qsizetype max);

/// "192.168.1.20", also for an IPv4 peer of a dual-stack listener.
[[nodiscard]] QString plainAddress(const QHostAddress& address);

/// Length-prefixed frames over a TCP connection, for one reader at a time. It must outlive its operations,
/// which throw `CamError` and have no deadline: a caller that needs one cancels the connection.
class FrameConn {
public:
    explicit FrameConn(std::unique_ptr<QTcpSocket> connected);
    ~FrameConn();

    /// Queues a frame at once, so that frames leave in the order of the calls.
    void write(const QByteArray& payload);
    /// Until the system has taken everything that was queued.
    Task<> flush();
    Task<> send(QByteArray payload);

    Task<QByteArray> receive(qsizetype max);

    /// Ends the connection; what is pending fails.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return cancelled_; }

    [[nodiscard]] const QString& remoteHost() const { return remoteHost_; }
    [[nodiscard]] std::uint16_t remotePort() const { return remotePort_; }
    [[nodiscard]] QString remoteEndpoint() const { return remoteHost_ + ':' + QString::number(remotePort_); }

private:
    void wake();
    [[nodiscard]] bool isOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }
    [[nodiscard]] QString failureText() const;

    std::unique_ptr<QTcpSocket> socket_;
    QString remoteHost_;
    std::uint16_t remotePort_;
    QByteArray buffer_;
    bool cancelled_ = false;
    Promise<> activity_;
};

} // namespace zv
