#include "session/invite/saved_joins.h"

#include "runtime/dates.h"
#include "runtime/json.h"
#include "services/room/quiet_store.h"
#include "services/room/room_secret.h"
#include "session/invite/hub_invite_link.h"
#include "session/invite/performer_keyring.h"

namespace zv {
namespace {

/// How far the clock may have gone back since a record was written.
constexpr double kClockSlackSeconds = 60;

bool isFresh(double writtenAt, double now, double maxAge) {
    return now - writtenAt < maxAge && writtenAt <= now + kClockSlackSeconds;
}

std::optional<double> dateOf(const Json& record) {
    const auto at = jsonNumber(record, "at");
    return at ? std::optional(fromSecondsSince2001(*at)) : std::nullopt;
}

std::optional<UpdateJoinTicket> decodeTicket(const Json& record) {
    const auto host = jsonText(record, "host");
    const auto token = jsonText(record, "token");
    const auto name = jsonText(record, "name");
    const auto at = dateOf(record);
    const Json& secret = jsonMember(record, "secretHex");
    if (!host || !token || !name || !at || !(secret.is_null() || secret.is_string())) return std::nullopt;
    return UpdateJoinTicket{.host = *host, .token = *token, .secretHex = jsonText(secret), .name = *name, .at = *at};
}

} // namespace

ResumeInvite::ResumeInvite(std::shared_ptr<ZVSecureStore> store, const Clock& clock)
    : store_(storeOrKeyring(std::move(store), ".resume")), clock_(&clock) {}

void ResumeInvite::remember(const QString& url) const {
    if (!eligible(url)) return;
    const Json record = {{"url", url}, {"at", toSecondsSince2001(clock_->now())}};
    QuietStore::write(*store_, key, dumpJson(record));
}

std::optional<QString> ResumeInvite::pending() const {
    const auto stored = QuietStore::read(*store_, key);
    if (!stored) return std::nullopt;

    const Json record = parseJson(*stored).value_or(Json());
    auto url = jsonText(record, "url");
    const auto at = dateOf(record);
    if (url && at && eligible(*url) && isFresh(*at, clock_->now(), maxAge)) return url;
    forget();
    return std::nullopt;
}

void ResumeInvite::forget() const {
    QuietStore::remove(*store_, key);
}

// A record that an earlier version kept, when a link could still choose its server, is dropped unread.
bool ResumeInvite::eligible(const QString& url) {
    return HubInviteLink::isApplicationForm(url) && !HubInviteLink::isForeign(url);
}

UpdateJoinTicket UpdateJoinTicket::of(const ZVRoomInvite& invite, const QString& name, double at) {
    UpdateJoinTicket ticket{.host = invite.host, .token = invite.token, .name = name, .at = at};
    if (invite.secret) ticket.secretHex = ZVRoomSecret::hex(*invite.secret);
    return ticket;
}

std::optional<ZVRoomInvite> UpdateJoinTicket::invite() const {
    const auto secret = secretHex ? ZVRoomSecret::data(*secretHex) : std::nullopt;
    if ((secretHex && !secret) || !ZVRoomInvite::validToken(token)) return std::nullopt;
    return ZVRoomInvite{.host = host, .token = token, .secret = secret};
}

UpdateJoinStore::UpdateJoinStore(std::shared_ptr<ZVSecureStore> store, const Clock& clock)
    : store_(storeOrKeyring(std::move(store), ".updatejoin")), clock_(&clock) {}

void UpdateJoinStore::save(const UpdateJoinTicket& ticket) const {
    Json record = {
        {"host", ticket.host}, {"token", ticket.token}, {"name", ticket.name}, {"at", toSecondsSince2001(ticket.at)}};
    if (ticket.secretHex) record["secretHex"] = *ticket.secretHex;
    QuietStore::write(*store_, key, dumpJson(record));
}

std::optional<UpdateJoinTicket> UpdateJoinStore::take() const {
    const auto stored = QuietStore::read(*store_, key);
    if (!stored) return std::nullopt;
    forget();

    const auto ticket = decodeTicket(parseJson(*stored).value_or(Json()));
    return ticket && ticket->invite() && isFresh(ticket->at, clock_->now(), maxAge) ? ticket : std::nullopt;
}

void UpdateJoinStore::forget() const {
    QuietStore::remove(*store_, key);
}

} // namespace zv
