#pragma once

/// The contacts service of one application run: the contact list with presence, calls between contacts,
/// the key-card exchange in shared rooms and the reports that must outlive a missing network.
///
/// While the account is signed in it keeps the presence socket open, reconnecting with a back-off, and
/// carries call signalling over it. Main thread only: its tasks run there and change state only between
/// their waits. Observers of its events are called synchronously; its state is observable.

#include "runtime/clock.h"
#include "runtime/event_loop.h"
#include "runtime/json.h"
#include "runtime/keyring/secure_store.h"
#include "runtime/properties.h"
#include "runtime/task.h"
#include "runtime/text.h"
#include "services/account/account_session.h"
#include "services/contacts/call_keys.h"
#include "services/contacts/call_rooms.h"
#include "services/contacts/contacts_transport.h"
#include "services/contacts/contacts_types.h"
#include "services/room/room_core.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zv {

class ZVCardRoom;
class ZVLinkCards;

/// Whether `range` holds `value`, compared through `projection`.
template <class Range, class Value, class Projection = std::identity>
[[nodiscard]] bool containsValue(const Range& range, const Value& value, Projection projection = {}) {
    return std::ranges::find(range, value, projection) != std::ranges::end(range);
}

class ZVContacts {
public:
    using EventHandler = std::function<void(const ZVContactsEvent&)>;

    /// A from-room report that waits in the keyring.
    struct OutboxEntry {
        QString room;
        double at = 0; ///< Seconds since 1970; stored counting from 2001.
        bool operator==(const OutboxEntry&) const = default;
    };

    /// The service's answer to this side's accept.
    struct AcceptedCall {
        QString room;
        QString invite;
        std::optional<QString> peer;
    };

    /// A received key card that waits for the contact list to vouch for its sender.
    struct PendingCard {
        ZVDeviceKeyCard card;
        double since = 0; ///< When the exchange first saw the room.
        double at = 0;    ///< When it was queued.
        QString room;     ///< The room it came in, so that a conflict there can take it back.
    };

    static constexpr double pulseInterval = 8;
    static constexpr double silenceLimit = 30;
    static constexpr std::array<double, 4> retryDelays = {1, 5, 15, 45};
    static constexpr double retryPeriod = 60;
    static constexpr double ringingAckTimeout = 5;
    static constexpr double callingTimeout = 15;
    static constexpr double ringingTimeout = 60;
    static constexpr double acceptTimeout = 15;
    /// Ringing calls at once. Only the first shows, so a further ring is refused rather than letting whoever sends
    /// them grow the list without end; a call already ringing, or being answered, is never dropped for one.
    static constexpr std::size_t ringingLimit = 8;
    static constexpr int callRetries = 2;
    static constexpr std::array<double, 5> outboxBackoff = {5, 15, 45, 120, 300};
    static constexpr double outboxMaxAge = 86400;
    static constexpr std::size_t telemetryLimit = 20;
    static constexpr const char* kOutboxItem = "contacts.fromroom";

    /// The session, the transport and the sealer must outlive the service. Nothing runs until `start()`.
    ZVContacts(ZVAccountSession& session, std::shared_ptr<ZVContactsTransport> transport,
               std::shared_ptr<ZVSecureStore> store, std::shared_ptr<ZVCallInviteSealing> sealer, Clock& clock,
               LogLine log);
    ~ZVContacts();
    ZVContacts(const ZVContacts&) = delete;
    ZVContacts& operator=(const ZVContacts&) = delete;

    // Observable state

    [[nodiscard]] const std::vector<ZVContact>& contacts() const { return contacts_(); }
    [[nodiscard]] const ZVPresenceConnection& connection() const { return connection_(); }
    [[nodiscard]] const std::vector<ZVIncomingCall>& incoming() const { return incoming_(); }
    [[nodiscard]] const std::optional<ZVOutgoingCall>& outgoing() const { return outgoing_(); }
    [[nodiscard]] const std::optional<QString>& activeCallID() const { return activeCallID_(); }
    [[nodiscard]] bool selfInSession() const { return selfInSession_(); }
    [[nodiscard]] bool hostsCalls() const { return hostsCalls_(); }
    /// Sends nothing by itself: the next "state" message carries it.
    void setHostsCalls(bool hosts) { hostsCalls_ = hosts; }

    /// Not blocked and with a last session, the most recent first.
    [[nodiscard]] std::vector<ZVContact> recents() const;
    /// All, blocked ones too, by name as a file browser sorts.
    [[nodiscard]] std::vector<ZVContact> alphabetical() const;

    [[nodiscard]] ZVCallInviteSealing& sealer() const { return *sealer_; }

    // Observers

    /// Tokens count from 1. A handler may remove itself or others while it runs.
    int addObserver(EventHandler handler);
    void removeObserver(int token);

    // Lifecycle

    /// Starts presence when the account is signed in.
    void start();
    /// Stops presence and forgets what belonged to the connection. Sends nothing.
    void stop();
    /// After a wake or a change of network: reconnects at once.
    void reconnectNow();

    // The contact list

    Task<> load();
    /// Coalesces: requests during a load cause at most one more.
    void reload();
    Task<> remove(QString id);
    Task<> block(QString id);
    Task<> unblock(QString id);

    // Being in a session

    void setInSession(bool inSession);
    /// Follows the room of the application's sessions; returns the room's observer token.
    int follow(ZVRoomCore& room);
    /// The call session is over: hangs up and tells the service.
    void sessionOver(QString reason);
    /// The same while quitting: blocks for at most `timeoutSeconds` while the last messages go out.
    void sessionOverBeforeExit(QString reason, double timeoutSeconds);
    /// The same for a process that ends without its event loop, which no wait can run: the last messages are handed
    /// to the presence socket, which closes after them and lingers, so that `WebSocket::lingerWithoutTheLoop` writes
    /// them out and waits for the service to hang up.
    void sessionOverWithoutTheLoop(QString reason);

    // Calls

    /// This side hosts the room. Throws `ZVContactsError`, or the room's other errors unchanged.
    Task<> call(QString contactID, std::shared_ptr<ZVCallRoomHost> host);
    /// The callee hosts the room; this side joins it through `guest` as `name`.
    Task<> callHosted(QString contactID, std::shared_ptr<ZVCallRoomGuest> guest, QString name);
    void cancelCall();
    /// Forgets an outgoing call that has its outcome.
    void dismissCall();
    /// Answers a call that the caller hosts.
    Task<> accept(QString callID, std::shared_ptr<ZVCallRoomGuest> guest, QString name);
    /// Answers a call that this side hosts.
    Task<> acceptHosting(QString callID, std::shared_ptr<ZVCallRoomHost> host);
    void decline(QString callID);

    // Reports

    /// Queues a from-room report in the keyring. Throws `invalidInput` or `notSignedIn`.
    void submitFromRoom(const QString& room);
    /// Queues a session summary in memory. Throws `invalidInput` or `notSignedIn`.
    void reportSession(const ZVSessionSummary& summary);
    void kickDrain();
    [[nodiscard]] std::size_t pendingUploads();

    // Key cards

    /// The exchange runs over `room` until the returned object is closed or released.
    [[nodiscard]] std::unique_ptr<ZVLinkCards> linkCards(std::shared_ptr<ZVCardRoom> room);
    void queueCard(const ZVDeviceKeyCard& card, double since, const QString& room);
    void pinPendingCards();
    void dropPendingCards(const QString& account);
    /// A card of `account` in `room` turned out to be disputed: takes back what it pinned.
    void unpinFromRoom(const QString& room, const QString& account);
    [[nodiscard]] std::size_t pendingCardCount() const { return pendingCards_.size(); }
    [[nodiscard]] ZVContactCardKeys* cardKeys() const { return cardKeys_; }
    [[nodiscard]] bool isSignedIn() const;
    [[nodiscard]] std::optional<QString> signedInUserID() const;
    [[nodiscard]] Clock& clock() const { return clock_; }
    void log(const QString& line) const;

    /// How REST failures reach callers: rate, network and sign-in by their own names, the rest wrapped.
    [[nodiscard]] static ZVContactsError contactsErrorOf(const ZVAccountError& error);

    // For the handlers of messages, and for tests

    /// One received presence message.
    void handle(const QString& text);
    /// Throws `offline` when it cannot send.
    Task<> send(Json message);
    /// Drops the message, after its log line, when there is no socket.
    void sendNow(const Json& message);

private:
    friend class ZVLinkCards;

    void emit(const ZVContactsEvent& event);
    void setConnection(ZVPresenceConnection state);
    void logOut(const Json& message, bool sent) const;
    /// The messages that end the call session on the way out, logged as sent, and the call forgotten; none when
    /// nothing is to be said over the socket, and then the session is over as usual.
    [[nodiscard]] std::optional<QStringList> lastWords(const QString& reason);
    /// A REST call with a fresh access token; account errors become contacts errors.
    template <class T>
    Task<T> run(std::function<Task<T>(QString)> operation) {
        try {
            co_return co_await session_.authorized(std::move(operation));
        } catch (const ZVAccountError& error) {
            throw contactsErrorOf(error);
        }
    }

    Task<> runLoop();
    Task<> serve(std::shared_ptr<ZVPresenceSocket> socket);
    Task<> keepAlive(std::int64_t generation, std::shared_ptr<ZVPresenceSocket> socket);
    void dropped();

    void applySnapshot(const Json& value);
    void applyStatus(const Json& message);
    void helloSteps(const Json& message);
    void forgetKeysOf(const QString& id);

    void sendState();

    // Call signalling
    void ringing(const Json& message);
    void accepted(const Json& message);
    void callState(const Json& message);
    void serverError(const Json& message);
    void incomingCall(const Json& message);
    void stopRinging(const Json& message);
    void helloCalls(const Json& calls);
    void resendCall();
    bool retryCall();
    void startWatch(double seconds, ZVCallState watched);
    void cancelWatch();
    void hangup();
    void finishOutgoing(ZVCallState state, std::optional<ZVContactsError> failure);
    void emitOutgoing();
    /// Shows `call` as placed and remembers `request` for its retries; gives `request` back to be sent.
    Json publishOutgoing(ZVOutgoingCall call, Json request);
    /// Forgets a call whose request could not be sent.
    void withdrawOutgoing();
    /// Seals the invite into a call room just created here for `contactID`. When it cannot be sealed, the room
    /// is closed again and the placement is over before the failure is thrown.
    Task<ZVCallInvite::Sealed> sealInviteOrCloseRoom(ZVCallRoomHost& host, const ZVCallRoomHost::Created& created,
                                                     const QString& contactID);
    /// A sealer's own contacts error, or `fallback`.
    [[nodiscard]] static ZVContactsError contactsErrorOr(const std::exception_ptr& failure,
                                                         ZVContactsError::Kind fallback);
    [[nodiscard]] bool outgoingIsLive() const;
    void editOutgoing(const std::function<void(ZVOutgoingCall&)>& change);
    void withdrawCallHost();
    void failWaiters(const ZVContactsError& error);
    Task<AcceptedCall> answer(QString callID, Json message);
    Task<> joinHosted(QString callID, QString invite, QString room, QString peer,
                      std::shared_ptr<ZVCallRoomGuest> guest, QString name);
    void hostedFailed(const QString& callID, const ZVContactsError& error);
    void removeIncoming(const QString& callID);
    [[nodiscard]] static std::optional<QString> peerID(const Json& value);

    // Reports
    [[nodiscard]] std::vector<OutboxEntry> loadOutbox();
    void saveOutbox(const std::vector<OutboxEntry>& entries);
    Task<> drain();

    ZVAccountSession& session_;
    std::shared_ptr<ZVContactsTransport> transport_;
    std::shared_ptr<ZVSecureStore> store_;
    std::shared_ptr<ZVCallInviteSealing> sealer_;
    ZVContactCardKeys* cardKeys_; ///< The sealer, when it also keeps key cards.
    Clock& clock_;
    LogLine log_;

    Published<std::vector<ZVContact>, ZVContacts> contacts_;
    Published<ZVPresenceConnection, ZVContacts> connection_;
    Published<std::vector<ZVIncomingCall>, ZVContacts> incoming_;
    Published<std::optional<ZVOutgoingCall>, ZVContacts> outgoing_;
    Published<std::optional<QString>, ZVContacts> activeCallID_;
    Published<bool, ZVContacts> selfInSession_;
    Observable<bool> hostsCalls_;

    std::vector<std::pair<int, EventHandler>> observers_;
    int nextObserver_ = 0;

    bool started_ = false;
    TaskHandle loopTask_;
    TaskHandle retrySleep_;
    std::shared_ptr<ZVPresenceSocket> socket_;
    std::int64_t generation_ = 0;
    double lastReceived_ = 0;
    bool skipDelay_ = false;
    /// Counts stops, so that a load or an edit that outlives one leaves the list alone.
    std::uint64_t epoch_ = 0;

    bool reloading_ = false;
    bool reloadAgain_ = false;
    std::map<QString, ZVContactStatus> liveStatus_;

    bool placing_ = false;
    bool cancelRequested_ = false;
    bool refusingRings_ = false; ///< Since the list filled, so that a flood of rings is logged once.
    std::optional<Json> pendingCall_;
    int callRetry_ = 0;
    bool dialing_ = false;
    TaskHandle callWatch_;
    std::weak_ptr<ZVCallRoomHost> callHost_;
    std::map<QString, Promise<AcceptedCall>> acceptWaiters_;
    std::optional<std::pair<std::shared_ptr<ZVCallRoomGuest>, QString>> hostedGuest_;
    std::set<QString> pendingHangups_;

    TaskHandle drainTask_;
    std::vector<ZVSessionSummary> telemetryQueue_;

    std::vector<PendingCard> pendingCards_;
    /// By room, then account: the key ids that cards of that room pinned.
    std::map<QString, std::map<QString, std::set<QByteArray>>> pinnedFromRoom_;

    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
