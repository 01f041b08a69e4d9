// Every way into a session, and back to the main screen: links, rooms, the resume record, and quitting.

#include "app/app_session.h"
#include "runtime/net/url_parts.h"
#include "runtime/net/web_socket.h"
#include "services/account/account_config.h"
#include "services/placement/bootstrap_choice.h"
#include "services/placement/region_survey.h"
#include "services/room/room_invite.h"
#include "services/room/url_transport.h"
#include "session/invite/hub_invite_link.h"
#include "session/invite/performer_keyring.h"
#include "session/link/link_wiring.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace zv {
namespace {

constexpr const char* kGuestNameKey = "vantrell.artist.guestName";
constexpr double kMoveAskSeconds = 3;

/// The token and the server of an invitation in either form, the https port written out, so that both forms of one
/// invitation give the same.
std::optional<QString> invitationOf(const QString& link) {
    const std::optional<QString> application = HubInviteLink::fromEitherForm(link);
    const std::optional<UrlParts> url = application ? UrlParts::parse(*application) : std::nullopt;
    const std::optional<QString> token = url ? url->queryValue("invite") : std::nullopt;
    std::optional<QString> server = url ? url->queryValue("server") : std::nullopt;
    if (!token || !server) return std::nullopt;
    if (!server->contains(':')) *server += ":443";
    return *token + '@' + server->toLower();
}

std::optional<QString> clipboardText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QString text = clipboard->text();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

std::shared_ptr<ZVRoomGuestBackend> AppSession::makeGuestRoom(UserDefaults& defaults) {
    const auto transport = std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults));
    return std::make_shared<ZVRoomGuestBackend>(transport, nullptr, systemClock(), log);
}

void AppSession::setUpGuest() {
    guest.secrets.emplace(storeOrKeyring(nullptr, ".roomsecret"));
    guest.onHubLink = lifetime_.guard([this](const QString& url) { open(url); });
    guest.onUpdateAndJoin = lifetime_.guard([this](const UpdateJoinTicket& ticket) { updateAndJoin(ticket); });
    guest.accountName = [this] {
        const std::optional<ZVUser> user = account->isSignedIn() ? account->session().user() : std::nullopt;
        return user ? user->name : QString();
    };
    guest.isSignedIn = [this] { return account->isSignedIn(); };
    guest.signIn = [this] { account->openSignIn(false); };
    // The card goes on under the typed name whatever the service says; the account tab shows no error for it.
    guest.saveAccountName = [this](const QString& name) { tasks_.start(renameAccount(name)); };
    guest.lastName = [this] { return defaults.text(kGuestNameKey).value_or(QString()); };
    guest.saveLastName = [this](const QString& name) { defaults.set(kGuestNameKey, name.toStdString()); };
    // A room's admission waits while the running session holds a take that is not safe yet.
    guest.mayEnter = [this, alive = lifetime_.token()] {
        return !alive.expired() && (!hasSession() || InviteGate::canSwitch(*model()));
    };
}

Task<> AppSession::renameAccount(QString name) {
    try {
        co_await account->session().rename(std::move(name));
    } catch (const ZVAccountError&) {
        log("name (R259): not saved to account");
    }
}

void AppSession::setUpRoomsLive() {
    if (args.contains("--no-rooms-live")) return;
    ArtistRoomsLive::Actions actions;
    actions.move = [this](const QString& name, const std::optional<QByteArray>& key) {
        return std::make_shared<ZVRoomMoveRoomNet>(ZVRoomMoveRoomNet::Options{
            .role = ZVRoomMoveRoomNet::Artist{name},
            .transport = std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults)),
            .store = storeOrKeyring(nullptr, ".room"),
            .secret = [key] { return key; },
            .ask = RoomRegion::httpAsk(kMoveAskSeconds),
            .keepAlive = ZVRoomMoveRoomNet::keepAlive,
            .log = log,
        });
    };
    actions.start = [this](const ArtistRoomsLive::Signaling& signaling) { return startRoomLink(signaling); };
    actions.stop = [this] { endRoomSession(); };
    roomsLive.emplace(guest, guestRoom->guest, std::move(actions));
}

void AppSession::setUpIdle() {
    idleModel.emplace(guest, clipboardText, lifetime_.guard([this](const QString& url) { open(url); }));
    hasSavedResume = !engine() && !value("--join") && resume.pending();
}

LinkVerdict AppSession::open(const QString& invite) {
    // A session goes on: the refusal is said in its window, not on the join card over it. A guest who waits to be let
    // into a room sees the waiting card, which says it there.
    const bool during = hasSession() && !guest.awaitsAdmission();
    // Any web page can hand the desktop a link: the server that it names is one of the service's or none at all.
    if (HubInviteLink::isForeign(invite)) {
        log("invite link: the server " + HubInviteLink::server(invite).value_or(QString()) +
            " is not the service's — refused");
        bringToFront();
        if (during) {
            refusedInSession = LinkVerdict::foreign;
        } else {
            guest.refuseForeign(invite);
        }
        return LinkVerdict::foreign;
    }
    if (const auto room = ZVRoomInvite::parse(invite, ZVAccountConfig::roomHosts())) {
        bringToFront();
        if (!room->secret) {
            if (during) {
                refusedInSession = LinkVerdict::noKey;
            } else {
                guest.arrived(invite);
            }
            return LinkVerdict::noKey;
        }
        // The room whose session runs is not left for another one: its window says so.
        if (guest.sessionKeepsOut(*room)) {
            log("invite link: the performer is in a room's session — not opened");
            refusedInSession = LinkVerdict::inRoom;
            return LinkVerdict::inRoom;
        }
        // A hub's web link has a room link's shape. During a hub session no join card opens over the take: the link
        // is that session's own invitation, or it waits in the invite bar as a hub invitation would.
        if (during && !guest.isInRoom()) return openDuringHubSession(invite);
        const bool keptOut = guest.waitKeepsOut(*room);
        guest.arrived(invite);
        return keptOut ? LinkVerdict::waiting : LinkVerdict::taken;
    }
    const std::optional<QString> url = HubInviteLink::fromEitherForm(invite);
    if (!url) {
        log("invite link: not valid");
        bringToFront();
        if (during) {
            refusedInSession = LinkVerdict::notValid;
        } else {
            guest.arrived(invite);
        }
        return LinkVerdict::notValid;
    }
    if (!HubInviteLink::secret(*url)) {
        log("invite link: no key");
        bringToFront();
        if (during) {
            refusedInSession = LinkVerdict::noKey;
        } else {
            guest.needFullLink();
        }
        return LinkVerdict::noKey;
    }

    const std::optional<QString> current = link() ? std::optional(link()->joinURL()) : std::nullopt;
    // A wait to be let into a room is the performer's last choice: no session starts beside it, nor replaces the one
    // that it would replace.
    if (!(current && InviteGate::same(*url, *current)) && guest.keepWaiting()) {
        log("invite link: the performer waits to be let into a room — not opened");
        bringToFront();
        return LinkVerdict::waiting;
    }
    switch (invites.arrived(*url, hasSession(), current)) {
    case InviteGate::Decision::open: startLink(*url); break;
    case InviteGate::Decision::same:
        log("invite link: the same as the running session — window to front");
        bringToFront();
        break;
    case InviteGate::Decision::offer:
        if (resumed && !model()->linked()) {
            invites.dismiss();
            log("invite link: replaces the resumed (not yet connected) session");
            dropSession();
            startLink(*url);
            break;
        }
        log("invite link arrived during a session — offered to switch (banner)");
        bringToFront();
        return LinkVerdict::offered;
    }
    return LinkVerdict::taken;
}

LinkVerdict AppSession::openDuringHubSession(const QString& roomLink) {
    const std::optional<QString> invitation = invitationOf(roomLink);
    if (invitation && link() && invitation == invitationOf(link()->joinURL())) {
        log("invite link: the same as the running session — window to front");
        return LinkVerdict::taken;
    }
    static_cast<void>(invites.arrived(roomLink.trimmed(), true, std::nullopt));
    log("invite link arrived during a session — offered to switch (banner)");
    return LinkVerdict::offered;
}

void AppSession::startLink(const QString& url) {
    EngineConfig base = linkBase();
    base.roomSecret = HubInviteLink::secret(url);

    const std::optional<QString> explicitHub = value("--hub");
    const std::optional<BootstrapList> list = bootstrap.cached(systemClock().now());
    QString hub = BootstrapChoice::performerHub(explicitHub, url, list, Bootstrap::fallbackHub());
    if (!explicitHub && list) {
        if (const auto route = RoomRegion::performerRoute(hub, *list)) {
            hub = route->hub;
            const std::optional<QString> code = RoomRegion::code(route->status);
            log("room (R948): " + route->hub + " — " + route->why + (code ? " · code " + *code : QString()));
        }
    }

    const auto next = std::make_shared<LinkBackend>(LinkBackendOptions{
        .joinURL = url,
        .base = std::move(base),
        .server = hub,
        .allowLoopback = args.contains("--allow-loopback"),
        .relayOnly = args.contains("--relay-only"),
        .engine = sound(),
        .log = log,
    });
    resumed = false;
    resume.remember(url);
    next->onLeave = [this, alive = lifetime_.token()] {
        if (!alive.expired()) resume.forget();
    };
    adopt(next);
}

std::shared_ptr<LinkBackend> AppSession::startRoomLink(std::shared_ptr<ZVSessionSignaling> signaling) {
    // A hub session that runs on would hold the engine, and the room's session could never attach to it.
    if (hasSession()) dropSession();
    EngineConfig base = linkBase();
    base.roomSecret = guest.roomSecret();
    const auto next = std::make_shared<LinkBackend>(LinkBackendOptions{
        .base = std::move(base),
        .allowLoopback = args.contains("--allow-loopback"),
        .relayOnly = args.contains("--relay-only"),
        .signaling = std::move(signaling),
        .engine = sound(),
        .log = log,
    });
    resumed = false;
    adopt(next);
    return next;
}

void AppSession::endRoomSession() {
    model()->endByRoom();
    callSessionOver("room ended");
    backToMainScreen();
    log("session: ended by the room — back to the main screen (R233)");
}

void AppSession::adopt(const std::shared_ptr<LinkBackend>& next) {
    const Lifetime::Token alive = lifetime_.token();
    next->myName = [this, alive] {
        if (alive.expired()) return QString();
        return guest.signedInName().value_or(guest.name());
    };
    next->synthetic = args.contains("--synthetic-camera");
    next->mirror = [&prefs = prefs] { return prefs.mirror(); };
    next->showSelf = [&prefs = prefs] { return prefs.showSelf(); };
    next->setCamera(prefs.cameraID());
    if (!simulatesCard() && !next->shared()) AudioWiring::bind(audio, next, args);

    fake = nullptr;
    // What was refused or offered during another session is no news in this one.
    refusedInSession = std::nullopt;
    invites.dismiss();
    link = next;
    setModel(makeModel(next));
    watchDisk();

    SessionModel& adopted = *model();
    adopted.hasRoomKey = next->hasRoomKey();
    adopted.onEnterLink = lifetime_.guard([this] {
        bringToFront();
        guest.needFullLink();
    });
    next->onKeyProblem = [weak = std::weak_ptr(model.peek())] {
        if (const auto reached = weak.lock()) reached->keyMismatch = true;
    };
    if (args.contains("--camera-on")) adopted.toggleCamera();
    restartCameraPreview();
    // The resumed session is the one that counts once it has reached the producer. A change may still be due
    // when the session is over, and its model gone.
    linkedWatch_ = Observation([this, weak = std::weak_ptr(model.peek())] {
        const auto watched = weak.lock();
        if (watched && watched->linked()) resumed = false;
    });
    if (const auto probeLog = value("--probe-log")) startProbe(*probeLog, value("--probe-script"), next);
}

void AppSession::dropSession() {
    model()->leave();
    closeVideoWindow();
    engine = nullptr;
    link = nullptr;
}

void AppSession::backToMainScreen() {
    closeVideoWindow();
    engine = nullptr;
    link = nullptr;
    resume.forget();
    resumed = false;
    hasSavedResume = false;
    refusedInSession = std::nullopt;
    invites.dismiss();
    wentHome = true;
    if (idleModel) idleModel->closeField();
    fake = std::make_shared<FakeBackend>(QString(), std::nullopt, false);
    setModel(makeModel(fake()));
    restartCameraPreview();
    if (!sound() && !simulatesCard()) {
        startSound();
    } else {
        tellIdleOfRoomToRecord();
    }
}

void AppSession::leftSession() {
    if (!model()->leftByButton()) return;
    callSessionOver("left by button");
    backToMainScreen();
    log("session: left — back to the main screen (R249)");
}

void AppSession::switchToPending() {
    const std::optional<QString> pending = invites.take(*model());
    if (!pending) return;
    // A room's invitation leads through the name and the wait: the session goes on until the room admits.
    if (GuestJoin::isRoomLink(*pending)) {
        log("invite link: the room's invitation opens its join card");
        guest.arrived(*pending);
        return;
    }
    log("invite link: switching to the new invitation");
    dropSession();
    startLink(*pending);
}

std::optional<LinkRefusal> AppSession::linkRefusal() {
    if (!refusedInSession()) return std::nullopt;
    return LinkRefusal{
        .why = refusedInSession() == LinkVerdict::foreign  ? LinkRefusal::Why::foreign
               : refusedInSession() == LinkVerdict::noKey  ? LinkRefusal::Why::cutShort
               : refusedInSession() == LinkVerdict::inRoom ? LinkRefusal::Why::elsewhere
                                                           : LinkRefusal::Why::notALink,
        .onDismiss = lifetime_.guard([this] { refusedInSession = std::nullopt; }),
    };
}

std::optional<InviteOffer> AppSession::inviteOffer() {
    if (!invites.pending()) return std::nullopt;
    return InviteOffer{
        .canSwitch = InviteGate::canSwitch(*model()),
        .onSwitch = lifetime_.guard([this] { switchToPending(); }),
        .onDismiss = lifetime_.guard([this] { invites.dismiss(); }),
    };
}

void AppSession::resumeAfterRestart() {
    // A room link of this launch has opened the join card: the session it leads to is the one wanted.
    if (hasSession() || value("--join") || guest.isActive()) return;
    const std::optional<QString> saved = resume.pending();
    if (!saved) return;
    log("invite link: resuming the session after restart (saved link)");
    startLink(*saved);
    resumed = true;
}

void AppSession::joinAfterUpdate() {
    if (hasSession()) return;
    if (const auto ticket = updateJoin.take()) {
        log("guest: joining after update (saved ticket)");
        guest.resumeAfterUpdate(*ticket);
    }
}

void AppSession::openJoinArgument() {
    const std::optional<QString> join = value("--join");
    if (!join) return;
    const auto verdict = QUrl(*join, QUrl::StrictMode).isValid() ? open(*join) : LinkVerdict::notValid;
    // A refused link starts no session: the main screen lies under its card, not a session that seems to wait for a
    // server that nobody asked.
    if (verdict != LinkVerdict::taken && verdict != LinkVerdict::waiting) wentHome = true;
}

void AppSession::leaveWithoutTheLoop() {
    if (contacts) contacts->screen().sessionOverWithoutTheLoop("app quit");
    const std::shared_ptr<LinkBackend> running = link();
    if (running && !running->isLeft() && running->roomBye) model()->leave();
    log(QString("quit: without the event loop, waiting up to %1 s for the services to have the goodbye")
            .arg(kQuitByeSeconds, 0, 'f', 1));
    const int unanswered = WebSocket::lingerWithoutTheLoop(kQuitByeSeconds);
    log(unanswered == 0 ? QString("quit: every service has the goodbye")
                        : QString("quit: %1 of the services did not hang up within %2 s, quitting")
                              .arg(unanswered)
                              .arg(kQuitByeSeconds, 0, 'f', 1));
}

bool AppSession::quitLeave(std::function<void()> then) {
    // The call goes first, and waits briefly for the service to have its hangup: the process ends right after.
    if (contacts) contacts->screen().sessionOverBeforeExit("app quit");
    const std::shared_ptr<LinkBackend> running = link();
    // A hub session is not left: the resume record brings it back on the next start.
    if (!running || running->isLeft() || !running->roomBye) return false;
    model()->leave();
    const std::optional<Promise<>> bye = running->byeTask();
    if (!bye) return false;
    log(QString("quit: leaving the call (bye), waiting up to %1 s").arg(kQuitByeSeconds, 0, 'f', 1));
    tasks_.startNow([bye = *bye, then = std::move(then)]() -> Task<> {
        try {
            co_await withTimeout(systemClock(), kQuitByeSeconds, [](Promise<> had) -> Task<> { co_await had; }(bye));
            log("quit: the room has the goodbye");
        } catch (const TimedOut&) {
            log(QString("quit: no word from the room within %1 s, quitting").arg(kQuitByeSeconds, 0, 'f', 1));
        } catch (const Cancelled&) {
            throwIfCancelled(); // this wait's own end; otherwise the goodbye was dropped
        } catch (const std::exception& error) {
            // A goodbye that failed is over all the same: the quit goes on.
            log("quit: the goodbye failed: " + fromUtf8(error.what()));
        }
        then();
    });
    return true;
}

} // namespace zv
