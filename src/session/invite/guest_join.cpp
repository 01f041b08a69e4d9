#include "session/invite/guest_join.h"

#include "services/account/account_config.h"
#include "session/invite/hub_invite_link.h"

namespace zv {

GuestJoin::GuestJoin(std::shared_ptr<ArtistRoomBackend> backend, LogLine log, Clock& clock)
    : backend_(std::move(backend)), log_(std::move(log)), clock_(clock) {
    backend_->setOnEvent(lifetime_.guard([this](const ZVRoomEvent& event) { handle(event); }));
}

bool GuestJoin::isRoomLink(const QString& text) {
    return ZVRoomInvite::parse(text, ZVAccountConfig::roomHosts()).has_value();
}

bool GuestJoin::isInRoom() const {
    return awaitsAdmission() || screen() == Screen::admitted;
}

std::optional<QString> GuestJoin::signedInName() const {
    const QString trimmed = accountName().trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

bool GuestJoin::linkForeign() const {
    return linkInvalid() && HubInviteLink::isForeign(linkText());
}

std::optional<QString> GuestJoin::roomHost() const {
    return invite_ ? std::optional(invite_->host) : std::nullopt;
}

QStringList GuestJoin::allowedHosts() const {
    return hostsOverride ? *hostsOverride : ZVAccountConfig::roomHosts();
}

void GuestJoin::arrived(const QString& text) {
    const auto invite = ZVRoomInvite::parse(text, allowedHosts());
    if (!invite) {
        log_("guest: link not valid");
        if (awaitsAdmission()) refusedWhileWaiting = WaitRefusal::notALink;
        // In the words of the main screen's field: a text that is no invitation is no link that stopped working.
        if (!isInRoom()) showRefused(text);
    } else if (!invite->secret) {
        needFullLink();
    } else if (waitKeepsOut(*invite)) {
        static_cast<void>(keepWaiting());
    } else {
        startFromLink(*invite);
    }
}

bool GuestJoin::keepWaiting() {
    if (!awaitsAdmission()) return false;
    log_("guest: another invitation while waiting to be let in — the wait goes on");
    refusedWhileWaiting = WaitRefusal::elsewhere;
    return true;
}

bool GuestJoin::waitKeepsOut(const ZVRoomInvite& invite) const {
    // The link of the room that is waited for, opened again, is no other invitation.
    return awaitsAdmission() && invite_ != invite;
}

void GuestJoin::needFullLink() {
    log_("guest: link has no key");
    if (awaitsAdmission()) refusedWhileWaiting = WaitRefusal::cutShort;
    if (isInRoom()) return;
    resetLinkField(true);
    screen = Screen::link;
}

void GuestJoin::refuseForeign(const QString& text) {
    if (awaitsAdmission()) refusedWhileWaiting = WaitRefusal::foreign;
    if (!isInRoom()) showRefused(text);
}

void GuestJoin::showRefused(const QString& text) {
    linkText = HubInviteLink::withoutSecret(text.trimmed());
    linkNeedsKey = false;
    linkInvalid = true;
    screen = Screen::link;
}

void GuestJoin::showLinkField() {
    if (isInRoom()) return;
    resetLinkField(false);
    screen = Screen::link;
}

void GuestJoin::submitLink() {
    // The service's domain is judged first, as on every other road of a link, so a listed room host outside it
    // is refused here too.
    if (!HubInviteLink::isForeign(linkText())) {
        if (const auto invite = ZVRoomInvite::parse(linkText(), allowedHosts())) {
            invite->secret ? startFromLink(*invite) : resetLinkField(true);
            return;
        }
        if (const auto hubLink = HubInviteLink::fromHTTPS(linkText())) {
            submitHubLink(*hubLink);
            return;
        }
    }
    linkNeedsKey = false;
    linkInvalid = true;
}

void GuestJoin::submitHubLink(const QString& url) {
    if (!HubInviteLink::secret(url)) {
        resetLinkField(true);
        return;
    }
    close();
    if (onHubLink) onHubLink(url);
}

void GuestJoin::resetLinkField(bool needsKey) {
    linkText = QString();
    linkInvalid = false;
    linkNeedsKey = needsKey;
}

void GuestJoin::joinCall(const ZVRoomInvite& invite, const QString& givenName) {
    if (!invite.secret) {
        needFullLink();
        return;
    }
    start(invite);
    if (!givenName.trimmed().isEmpty()) name = givenName.trimmed();
    if (!name->trimmed().isEmpty()) join();
}

void GuestJoin::resumeAfterUpdate(const UpdateJoinTicket& ticket) {
    const auto invite = ticket.invite();
    if (isActive() || !invite) return;
    log_("guest: joining after update");
    start(*invite);
    name = ticket.name;
    join();
}

void GuestJoin::startFromLink(const ZVRoomInvite& invite) {
    start(invite);
    if (signedInName()) join();
}

void GuestJoin::start(const ZVRoomInvite& invite) {
    if (isInRoom()) return;
    invite_ = invite;
    linkInvalid = false;
    linkNeedsKey = false;
    endedByProducer = false;
    roomSecret = invite.secret;
    if (invite.secret && secrets) secrets->remember(*invite.secret);

    if (const auto accountsName = signedInName()) {
        name = *accountsName;
    } else if (name->trimmed().isEmpty()) {
        name = lastName();
    }
    joinError = std::nullopt;
    screen = Screen::name;
}

void GuestJoin::join() {
    if (screen() != Screen::name || !invite_ || !settleName()) return;
    ++generation_;
    joinError = std::nullopt;
    refusedWhileWaiting = std::nullopt;
    screen = Screen::joining;
    log_("guest: join");
    joinTask_ = tasks_.startNow(requestJoin(*invite_, name()));
}

/// Takes the account's name, or remembers the typed one. False when there is neither.
bool GuestJoin::settleName() {
    if (const auto accountsName = signedInName()) {
        name = *accountsName;
        return true;
    }
    const QString typed = name->trimmed();
    if (typed.isEmpty()) return false;
    isSignedIn() ? saveAccountName(typed) : saveLastName(typed);
    return true;
}

Task<> GuestJoin::requestJoin(ZVRoomInvite invite, QString guestName) {
    const int generation = generation_;
    try {
        co_await nextTurn();
        co_await backend_->join(std::move(invite), std::move(guestName));
        // Admission, or a refusal, may have overtaken the answer.
        if (generation == generation_ && screen() == Screen::joining) screen = Screen::waiting;
    } catch (const ZVRoomError& error) {
        if (generation == generation_) fail(error);
    } catch (...) {
        if (generation == generation_) fail(std::nullopt);
    }
}

void GuestJoin::fail(const std::optional<ZVRoomError>& error) {
    using Kind = ZVRoomError::Kind;
    log_("guest: join failed " + (error ? error->description() : "other"));
    const Kind kind = error ? error->kind : Kind::offline;

    if (kind == Kind::updateRequired && error->app == ZVRoomApp::artist) {
        update = UpdateState();
        screen = Screen::needsUpdate;
    } else if (kind == Kind::updateRequired) {
        screen = Screen::studioOld;
    } else if (kind == Kind::badInvite || kind == Kind::unavailable) {
        screen = Screen::inactive;
    } else {
        joinError = kind == Kind::waitingFull ? JoinError::busy : JoinError::offline;
        screen = Screen::name;
    }
}

void GuestJoin::retry() {
    if (!invite_ || (screen() != Screen::studioOld && screen() != Screen::needsUpdate)) return;
    screen = Screen::name;
    join();
}

void GuestJoin::updateAndJoin() {
    if (screen() != Screen::needsUpdate || !invite_) return;
    if (update() != UpdateState::idle && update() != UpdateState::failed) return;
    update = UpdateState(UpdateState::checking);
    log_("guest: update and join");
    tasks_.start(backend_->notifyUpdating(*invite_, name()));
    if (onUpdateAndJoin) onUpdateAndJoin(UpdateJoinTicket::of(*invite_, name(), clock_.now()));
}

void GuestJoin::updateProgress(const UpdateState& state) {
    if (screen() == Screen::needsUpdate) update = state;
}

void GuestJoin::close() {
    ++generation_;
    screen = Screen::none;
    joinError = std::nullopt;
    linkInvalid = false;
    linkNeedsKey = false;
    update = UpdateState();
    hideToast();
    invite_.reset();
}

void GuestJoin::cancel() {
    if (!isInRoom()) {
        close();
        return;
    }
    const bool wasAdmitted = admittedNow_;
    leave();
    if (wasAdmitted && onClosed) onClosed();
}

void GuestJoin::leave() {
    ++generation_;
    joinTask_.cancel();
    if (isInRoom()) screen = Screen::none;
    admittedNow_ = false;
    hideToast();
    log_("guest: bye");
    backend_->bye();
}

} // namespace zv
