#pragma once

#include "services/camera/pairing/bonjour.h"
#include "services/camera/pairing/cam_code.h"
#include "services/camera/pairing/cam_session.h"

#include <QTcpServer>

namespace zv {

namespace CamHostEvents {

struct Paired {
    CamPeer peer;
};
struct Connected {
    std::shared_ptr<CamSession> session;
};
struct Disconnected {
    QString peerID;
};
struct Refused {
    CamRefusal reason;
    QString text;
};
struct Message {
    QString peerID;
    QByteArray payload;
};
struct ForgottenByPeer {
    QString peerID;
};

} // namespace CamHostEvents

/// A roster event comes before the role message that it causes.
using CamHostEvent =
    std::variant<CamHostEvents::Paired, CamHostEvents::Connected, CamHostEvents::Disconnected, CamHostEvents::Refused,
                 CamRosterEvent, CamHostEvents::Message, CamHostEvents::ForgottenByPeer>;

/// This computer's side of camera pairing: listens and advertises on the local network, runs the handshake on
/// every connection, keeps one session for each phone and tells each its role. Main thread only.
class CamHost {
public:
    struct Config {
        QString name;                               ///< as phones will show this computer
        QString person;                             ///< whose cameras these are in the roster
        std::uint16_t port = CamNet::preferredPort; ///< any free one when it is 0 or taken
        bool advertise = true;
        double offerLifetime = 300; ///< in seconds
    };

    CamHost(CamPairBook book, Config config, Clock& clock, LogLine log);

    /// May stop the host, but not destroy it.
    std::function<void(const CamHostEvent&)> onEvent;

    [[nodiscard]] const CamPairBook& book() const { return book_; }
    [[nodiscard]] const Config& config() const { return config_; }
    Task<QString> serviceName() const;

    /// Gives the port. Throws the book's errors, a `CamError`, or `Cancelled` when `stop` overtook it.
    Task<std::uint16_t> start();
    /// Ends the listener, the handshakes and the sessions, without events. Roster and offers stay.
    void stop();

    /// A code with which one phone can pair, until it expires.
    Task<CamCode> makeOffer(QStringList hosts);
    void cancelOffers() { offers_.clear(); }

    Task<std::vector<CamPeer>> pairs() const { return book_.all(); }
    Task<> forget(QString id);

    [[nodiscard]] std::shared_ptr<CamSession> session(const QString& id) const;
    [[nodiscard]] bool isOnline(const QString& id) const { return sessions_.contains(id); }
    [[nodiscard]] std::optional<CamRole> role(const QString& id) const { return roster_.role(id, config_.person); }
    [[nodiscard]] std::optional<QString> activeCamera() const { return roster_.active(config_.person); }
    void activate(const QString& id) { apply(roster_.activate(id, config_.person)); }

private:
    class Handshake;

    /// Hands on each connection as Qt accepts it, before it makes a socket of it, so that one that is refused
    /// costs no more than its descriptor.
    class Listener : public QTcpServer {
    public:
        std::function<void(qintptr descriptor)> onConnection;

    protected:
        void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
    };

    /// Handshakes in flight, from each address and in all. Anyone on the local network may connect, and each
    /// handshake may take its whole deadline: unbounded, silent connections would take every descriptor of the
    /// process, the recording's files among them.
    class HandshakeSlots {
    public:
        static constexpr int kFromOneAddress = 8; ///< a phone races a few routes at once
        static constexpr int kInAll = 32;

        /// One handshake's share, given back when it is let go or destroyed, as with a task that never began.
        class Slot {
        public:
            Slot(HandshakeSlots& owner, QString address) : owner_(&owner), address_(std::move(address)) {}
            Slot(Slot&& other) noexcept
                : owner_(std::exchange(other.owner_, nullptr)), address_(std::move(other.address_)) {}
            Slot& operator=(Slot&&) = delete;
            ~Slot() { letGo(); }

            void letGo() {
                if (owner_) std::exchange(owner_, nullptr)->giveBack(address_);
            }

        private:
            HandshakeSlots* owner_;
            QString address_;
        };

        [[nodiscard]] std::optional<Slot> take(const QString& address);

    private:
        void giveBack(const QString& address);

        std::map<QString, int> fromAddress_;
        int inAll_ = 0;
    };

    struct Offer {
        QByteArray secret;
        double expires = 0;
    };

    void listen(std::uint16_t port);
    void takeConnection(qintptr descriptor);
    void cutUnheard(qintptr descriptor, const QString& address);
    Task<> accept(std::shared_ptr<FrameConn> connection, HandshakeSlots::Slot slot);
    Task<std::shared_ptr<CamSession>> handshake(std::shared_ptr<FrameConn> connection, QString who);
    Task<> run(std::shared_ptr<CamSession> session);
    Task<> receiveUntilClosed(CamSession& session);
    void apply(const CamRoster::Events& events);
    void tellRole(const QString& id, CamRole role) const;
    void fire(const CamHostEvent& event) const;

    CamPairBook book_;
    Config config_;
    Clock& clock_;
    LogLine log_;
    std::unique_ptr<Listener> listener_;
    std::optional<BonjourAdvertisement> advertisement_;
    std::uint16_t port_ = 0;
    std::optional<CamIdentity> identity_;
    std::map<QByteArray, Offer> offers_;
    std::map<QString, std::shared_ptr<CamSession>> sessions_;
    CamRoster roster_;
    Lifetime sinceStop_;
    HandshakeSlots handshakeSlots_;
    int cutInARow_ = 0; ///< Connections cut unheard since a handshake last began.
    TaskScope connections_;
};

} // namespace zv
