#pragma once

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "runtime/json.h"
#include "runtime/observation.h"
#include "runtime/task.h"
#include "services/room/path_watch.h"
#include "services/room/room_credentials.h"
#include "services/room/room_transport.h"
#include "services/room/room_wire.h"
#include "services/room/signal_source.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

/// This application's part in one room: its state, which is observable, its events, and a socket that
/// comes back by itself after a drop. `ZVRoomGuest` and `ZVRoomHost` add the ways in and out.
///
/// Main thread only. Whatever merely sends returns at once; failures are `ZVRoomError`s. A core must outlive
/// the tasks that it returns; apart from that, an event handler may do anything to it, even destroy it.
class ZVRoomCore : public ZVRoomSignalSource {
public:
    using SecretSource = std::function<std::optional<QByteArray>()>;

    /// Seconds before the first attempts to return, and before each later one.
    static constexpr std::array<double, 4> retryDelays = {1, 5, 15, 45};
    static constexpr double retryPeriod = 60;
    /// How long the service holds a place: an attempt that fails later than this is the last.
    static constexpr double holdTime = 600;

    [[nodiscard]] ZVRoomConnection connection() const override { return connection_(); }
    [[nodiscard]] const ZVRoomPhase& phase() const override { return phase_(); }
    [[nodiscard]] std::optional<ZVRoomRole> role() const override { return role_(); }
    [[nodiscard]] const std::optional<QString>& room() const { return room_(); }
    [[nodiscard]] const std::optional<QString>& participant() const { return participant_(); }
    [[nodiscard]] std::optional<bool> selfRU() const override { return selfRU_(); }
    [[nodiscard]] std::int64_t capacity() const { return capacity_(); }
    [[nodiscard]] std::optional<double> expiresAt() const { return expiresAt_(); }
    [[nodiscard]] const std::vector<ZVRoomPeer>& peers() const override { return peers_(); }
    [[nodiscard]] const std::vector<ZVRoomIceServer>& iceServers() const override { return iceServers_(); }
    /// For a host: the guests who wait for admission, and the current invite link.
    [[nodiscard]] const std::vector<ZVRoomPeer>& pending() const { return pending_(); }
    [[nodiscard]] const std::optional<ZVRoomLinkInfo>& link() const { return link_(); }

    [[nodiscard]] const QString& hostName() const { return hostName_; }

    int addObserver(RoomEventHandler handler) override;
    void removeObserver(int token) override;
    /// The owner's observer. A new one takes the old one's place in the order; an empty one removes it.
    void setOnEvent(RoomEventHandler handler);
    [[nodiscard]] const RoomEventHandler& onEvent() const { return onEventHandler_; }

    void signal(const QByteArray& data, const std::optional<QString>& to) override;
    void requestTurn() override;

    /// Pings at this interval, and counts a ping that is unanswered for as long as a drop. None for no pings.
    void setKeepAlive(std::optional<double> seconds);
    [[nodiscard]] std::optional<double> keepAlive() const { return keepAlive_; }

    /// Cuts the wait before the next attempt short, unless the service asked for that wait.
    void networkReturned();
    /// Ends the session here, without telling the service.
    void forget();

    /// Gives the room secret, with which sealed names are opened.
    SecretSource nameSecret;
    /// For a host: marks the first guest whose name is sealed with this call key as the callee, and is then cleared.
    std::optional<QByteArray> calleeKey;
    /// Whether a wake or the network's return calls `networkReturned`.
    bool watchSystemNetwork = true;

protected:
    ZVRoomCore(std::shared_ptr<ZVRoomTransport> transport, std::shared_ptr<ZVSecureStore> store, QString hostName,
               Clock& clock, LogLine log);

    /// Opens a socket in place of the current one. Throws `notConnected` when the session was finished,
    /// suspended or established anew during the wait.
    Task<> establish(RoomEntry entry);
    /// Establishes as a known participant; a failure that may pass starts the reconnect schedule.
    Task<> returnWith(ZVRoomCredentials credentials);
    /// Ends the session for good, and erases its credentials.
    void finish(ZVRoomPhase phase, const std::optional<ZVRoomEvent>& event);
    /// Stops the connection, silently, and keeps the session.
    void suspend();
    /// Points the core at another service host, where it has no room yet.
    void moveToHost(const QString& hostName);

    void send(const Json& message);
    /// The connection in use, if any.
    [[nodiscard]] const std::shared_ptr<ZVRoomSocket>& socket() const { return socket_; }
    void failLinkWaiters(const ZVRoomError& error);
    static void removePeer(Observable<std::vector<ZVRoomPeer>>& list, const QString& participant);

    const std::shared_ptr<ZVRoomTransport> transport_;
    const LogLine log_;
    RoomCredentialStore credentialStore_;

    Observable<ZVRoomPhase> phase_;
    Observable<std::optional<ZVRoomRole>> role_;
    Observable<std::optional<QString>> room_;
    Observable<std::optional<QString>> participant_;
    Observable<std::int64_t> capacity_;
    Observable<std::optional<double>> expiresAt_;
    Observable<std::vector<ZVRoomPeer>> pending_;
    Observable<std::optional<ZVRoomLinkInfo>> link_;

    std::vector<Promise<ZVRoomLinkInfo>> linkWaiters_;
    bool admitSealed_ = false;
    Lifetime lifetime_;
    /// Renewed whenever a connect that is under way stops being wanted.
    Lifetime intent_;

private:
    struct EventObserver {
        int id;
        RoomEventHandler handler;
    };

    // room_core.cpp
    /// False when a handler destroyed the core.
    bool emit(const ZVRoomEvent& event);
    bool announce(ZVRoomConnection connection);

    // room_core_connection.cpp
    void attach(const ZVRoomTransport::Opened& opened);
    void closeSocket();
    Task<> readMessages(std::shared_ptr<ZVRoomSocket> socket);
    void startKeepAlive();
    Task<> pingWhileOnline(std::shared_ptr<ZVRoomSocket> socket, double intervalSeconds);
    void dropped(const ZVRoomError& error);
    void eraseCredentials();
    void endAsUnavailable();
    void lose();

    // room_core_reconnect.cpp
    void startReconnect();
    void stopReconnect();
    Task<> reconnect(QString secret);
    Task<bool> waitUnlessNetworkReturns(double seconds);

    // room_core_messages.cpp
    void handle(const QString& text);
    void welcome(const Json& message);
    void readRoomState(const Json& message);
    void relistPending(const Json& list);
    void onJoinRequest(const Json& message);
    void addPending(const ZVRoomPeer& guest);
    void autoAdmit(const ZVRoomPeer& guest);
    void onAdmitOK(const Json& message);
    void onAdmitted(const Json& message);
    void onDeclined(const Json& message);
    void onEnded(const Json& message);
    void onPeerJoined(const Json& message);
    void onPeerLeft(const Json& message);
    void onSignal(const Json& message);
    void onTurn(const Json& message);
    void onLink(const Json& message);
    void onPeerNeedsUpdate(const Json& message);
    void onError(const Json& message);
    [[nodiscard]] bool isHost() const { return role_.peek() == ZVRoomRole::host; }
    [[nodiscard]] RoomWire::NameKeys nameKeys() const;
    void requireAdmitted() const;

    Clock& clock_;
    QString hostName_;

    Observable<ZVRoomConnection> connection_;
    Observable<std::optional<bool>> selfRU_;
    Observable<std::vector<ZVRoomPeer>> peers_;
    Observable<std::vector<ZVRoomIceServer>> iceServers_;

    std::vector<EventObserver> observers_;
    int nextObserver_ = 0;
    std::optional<int> onEventID_;
    RoomEventHandler onEventHandler_;

    /// The running session's own copy, so that it survives a drop even without a keyring.
    std::optional<ZVRoomCredentials> credentials_;
    std::shared_ptr<ZVRoomSocket> socket_;
    std::optional<double> keepAlive_;
    std::optional<Promise<bool>> retrySleep_; ///< A wait that the network's return may end, with true.
    std::optional<ZVRoomPathWatch> pathWatch_;

    Lifetime generation_; ///< Renewed whenever the socket goes.
    TaskScope readTask_;
    TaskScope pingTask_;
    TaskScope retryTask_;
};

} // namespace zv
