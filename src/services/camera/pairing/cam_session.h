#pragma once

#include "services/camera/pairing/cam_handshake_messages.h"
#include "services/camera/pairing/cam_pair_book.h"
#include "services/camera/pairing/cam_roster.h"
#include "services/camera/pairing/frame_conn.h"

namespace zv {

struct CamMessage {
    enum class Kind : std::uint8_t { role = 1, requestActive = 2, forgotten = 3, bye = 4, app = 5 };

    Kind kind;
    CamRole role = CamRole::standby; ///< of `role`
    QByteArray payload;              ///< of `app`

    [[nodiscard]] static CamMessage withRole(CamRole role) { return {Kind::role, role}; }
    [[nodiscard]] static CamMessage app(QByteArray payload) {
        return {.kind = Kind::app, .payload = std::move(payload)};
    }

    [[nodiscard]] QByteArray encoded() const;
    /// Throws `CamError`.
    [[nodiscard]] static CamMessage decode(const QByteArray& bytes);

    bool operator==(const CamMessage&) const = default;
};

/// One end of the sealed message stream that follows a handshake. Main thread only; one task receives.
/// Hold it for as long as one of its operations runs. Releasing it ends the connection.
class CamSession {
public:
    struct Seals {
        CamSeal send;
        CamSeal receive;
    };

    CamSession(CamPeer peer, CamMode mode, QString via, std::shared_ptr<FrameConn> connection, CamPairBook book,
               Seals seals);
    ~CamSession() { close(); }

    [[nodiscard]] const CamPeer& peer() const { return peer_; }
    [[nodiscard]] CamMode mode() const { return mode_; }
    /// How the connection was made, for logs.
    [[nodiscard]] const QString& via() const { return via_; }
    [[nodiscard]] bool isClosed() const { return connection_->isCancelled(); }

    /// Queues a message, and never tells whether it left.
    void post(const CamMessage& message);
    /// Throws `CamError`, like `receive`.
    Task<> send(CamMessage message);
    /// On `forgotten` it also deletes the peer from the book and closes.
    Task<CamMessage> receive();

    /// Deletes the peer from the book, tells it so, and closes. If the book fails, nothing else happens.
    Task<> forgetPeer();
    void close() { connection_->cancel(); }

private:
    CamPeer peer_;
    CamMode mode_;
    QString via_;
    std::shared_ptr<FrameConn> connection_;
    CamPairBook book_;
    Seals seals_;
};

} // namespace zv
