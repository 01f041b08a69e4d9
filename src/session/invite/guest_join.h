#pragma once

#include "runtime/clock.h"
#include "runtime/properties.h"
#include "services/room/room_error.h"
#include "services/room/room_secret.h"
#include "session/invite/room_backend.h"
#include "session/invite/saved_joins.h"

#include <functional>
#include <memory>
#include <optional>

namespace zv {

/// The way into a producer's room, from a link through the name and the wait to admission: the state of the join
/// card. What follows admission is `ArtistRoomsLive`'s, which sets the last four hooks. Main thread only.
class GuestJoin {
    template <class T>
    using State = Published<T, GuestJoin>;

public:
    enum class Screen {
        none,
        link, ///< Asks for a room link.
        name,
        joining,
        waiting,  ///< For the producer to admit the guest.
        admitted, ///< No card: the session runs.
        notAdmitted,
        inactive, ///< The link no longer works: its room is gone, or it was refused.
        ended,    ///< By anything but the producer's End.
        needsUpdate,
        studioOld,
    };

    enum class JoinError { offline, busy };

    /// Converts from its kind: `join.update() == GuestJoin::UpdateState::idle`.
    struct UpdateState {
        enum Kind { downloading, idle, checking, installing, failed };

        UpdateState(Kind kind = idle, std::optional<double> fraction = {}) : kind(kind), fraction(fraction) {}
        bool operator==(const UpdateState&) const = default;

        Kind kind;
        std::optional<double> fraction; ///< Of a download whose size is known.
    };

    GuestJoin(std::shared_ptr<ArtistRoomBackend> backend, LogLine log, Clock& clock = systemClock());

    /// Whether the text is a link to one of the service's room hosts.
    [[nodiscard]] static bool isRoomLink(const QString& text);

    State<Screen> screen{Screen::none};
    State<UpdateState> update;
    State<std::optional<JoinError>> joinError; ///< Shown on the name screen.
    State<bool> endedByProducer;               ///< Of the last session.
    State<bool> linkInvalid;
    State<bool> linkNeedsKey;
    State<bool> inToast;
    /// Why a link that arrived while this guest waits to be let in was not taken: the wait goes on. Shown on the
    /// waiting screen; a new join forgets it.
    enum class WaitRefusal {
        notALink,
        foreign,
        cutShort,
        elsewhere, ///< A whole invitation to another session or room, which the performer may open after the wait.
    };
    State<std::optional<WaitRefusal>> refusedWhileWaiting;
    State<std::optional<QByteArray>> roomSecret;
    Observable<QString> name;
    Observable<QString> linkText;

    [[nodiscard]] bool isActive() const { return screen() != Screen::none; }
    [[nodiscard]] bool showsCard() const { return isActive() && screen() != Screen::admitted; }
    /// Joining, waiting or admitted: nothing that arrives replaces such a join.
    [[nodiscard]] bool isInRoom() const;
    /// Joining or waiting to be let in, where the card shows why a link was not taken.
    [[nodiscard]] bool awaitsAdmission() const { return screen() == Screen::joining || screen() == Screen::waiting; }
    [[nodiscard]] std::optional<QString> signedInName() const;
    [[nodiscard]] bool canJoin() const { return signedInName() || !name->trimmed().isEmpty(); }
    /// The refused link belongs to another service.
    [[nodiscard]] bool linkForeign() const;
    [[nodiscard]] std::optional<QString> roomHost() const;
    [[nodiscard]] QStringList allowedHosts() const;

    // Ways in.
    void arrived(const QString& text);
    void needFullLink();
    /// A link that leads outside the service, from whatever road: the link screen shows it refused, without its key.
    void refuseForeign(const QString& text);
    /// A whole invitation to another session: while this guest waits to be let in, the wait goes on and the card
    /// says that the invitation was not taken. Answers whether it waits.
    bool keepWaiting();
    /// Whether a room link with its key would be kept out by the wait: it leads to another room than the one waited
    /// for.
    [[nodiscard]] bool waitKeepsOut(const ZVRoomInvite& invite) const;
    /// Whether a room link with its key leads to another room than the one whose session runs: nothing replaces
    /// that session, and the link is not taken.
    [[nodiscard]] bool sessionKeepsOut(const ZVRoomInvite& invite) const {
        return screen() == Screen::admitted && invite_ != invite;
    }
    void showLinkField();
    void submitLink();
    void joinCall(const ZVRoomInvite& invite, const QString& givenName);
    void resumeAfterUpdate(const UpdateJoinTicket& ticket);

    // The card's buttons.
    void join();
    void retry();
    void updateAndJoin();
    /// Dismisses the card, and tells the room nothing.
    void close();
    /// Gives up: says bye if a room was joined, and ends an admitted session.
    void cancel();

    /// Says bye for a session that is already closing; `onClosed` is not called.
    void leave();
    /// Ends once the room has had the last bye, or stopped being waited for. Never fails.
    [[nodiscard]] Task<> parted() const { return backend_->parted(); }
    void updateProgress(const UpdateState& state);
    /// The room that now carries the admitted session is gone.
    void roomEnded(bool byProducer);

    double toastSeconds = 2;
    std::optional<QStringList> hostsOverride;
    std::optional<ZVRoomSecretKeeper> secrets;

    // The account and the remembered name. These must not be empty.
    std::function<QString()> accountName = [] { return QString(); };
    std::function<bool()> isSignedIn = [] { return false; };
    std::function<void()> signIn = [] {}; ///< For the card to call.
    std::function<void(const QString&)> saveAccountName = [](const QString&) {};
    std::function<QString()> lastName = [] { return QString(); };
    std::function<void(const QString&)> saveLastName = [](const QString&) {};

    /// A hub invite was typed into the link field.
    std::function<void(const QString& url)> onHubLink;
    std::function<void(const UpdateJoinTicket&)> onUpdateAndJoin;

    /// False while a running session must not be left for the room's; it reads observable state. A guest who is
    /// admitted then keeps waiting, and asks again once it has become true.
    std::function<bool()> mayEnter = [] { return true; };

    std::function<void()> onAdmitted;
    /// At most once for each admission.
    std::function<void()> onClosed;
    std::function<void()> onHostGone;
    /// True keeps the admitted session although its room has ended or was lost.
    std::function<bool()> holdOnRoomEnd;

private:
    void start(const ZVRoomInvite& invite);
    void startFromLink(const ZVRoomInvite& invite);
    void submitHubLink(const QString& url);
    /// The link screen with the refused text, without its key; `linkForeign` tells which refusal it says.
    void showRefused(const QString& text);
    void resetLinkField(bool needsKey);
    [[nodiscard]] bool settleName();
    Task<> requestJoin(ZVRoomInvite invite, QString guestName);
    void fail(const std::optional<ZVRoomError>& error);

    // guest_join_events.cpp
    void handle(const ZVRoomEvent& event);
    void admit();
    void askAgainLater();
    void onRoomEnded(const ZVRoomEndReason& reason);
    void onRoomLost();
    void onPeerLeft(const RoomEvent::PeerLeft& peer);
    [[nodiscard]] bool isHeld() const { return holdOnRoomEnd && holdOnRoomEnd(); }
    void endedByProducerNow();
    void closeSession(Screen next);
    void showToast();
    void hideToast();

    const std::shared_ptr<ArtistRoomBackend> backend_;
    const LogLine log_;
    Clock& clock_;
    std::optional<ZVRoomInvite> invite_;
    bool admittedNow_ = false; ///< `onClosed` is still owed.
    int generation_ = 0;       ///< The outcome of an older join is dropped.
    Timer toastTimer_;
    Observation entryWatch_;
    TaskHandle joinTask_;
    Lifetime lifetime_;
    TaskScope tasks_;
};

} // namespace zv
