#include "session/invite/artist_idle.h"

#include "session/invite/hub_invite_link.h"

namespace zv {

ArtistIdle::Check ArtistIdle::check(const QString& text) {
    const QString link = text.trimmed();
    if (link.isEmpty()) return Check::empty;
    if (HubInviteLink::isForeign(link)) return Check::foreign;
    if (GuestJoin::isRoomLink(link) || hubLink(link)) return {Check::ok, HubInviteLink::target(link)};
    return Check::bad;
}

std::optional<QString> ArtistIdle::hubLink(const QString& text) {
    return HubInviteLink::fromEitherForm(text);
}

ArtistIdle::Check ArtistIdle::shown() const {
    if (refused()) return *refused();
    const Check live = check(linkText());
    return live == Check::bad ? Check::empty : live;
}

void ArtistIdle::showField() {
    const QString copied = clipboard_().value_or(QString()).trimmed();
    setField(true, HubInviteLink::target(copied) || hubLink(copied) ? copied : QString());
}

void ArtistIdle::submit(const QString& text) {
    const QString link = text.trimmed();
    const Check::Kind verdict = check(link).kind;
    if (verdict != Check::ok) {
        refused = Check(verdict == Check::foreign ? Check::foreign : Check::bad);
        return;
    }
    closeField();
    if (GuestJoin::isRoomLink(link)) {
        guest_.arrived(link);
    } else if (const auto url = hubLink(link)) {
        openHub_(*url);
    }
}

void ArtistIdle::setField(bool open, const QString& text) {
    linkText = text;
    refused = std::nullopt;
    fieldOpen = open;
}

} // namespace zv
