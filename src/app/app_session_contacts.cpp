// Contacts and calls: the service over the account session, its screen model, sounds and notifications, and the
// guest that takes an accepted call into a session.

#include "app/app_session.h"

#include <QGuiApplication>

namespace zv {

void AppSession::setUpContacts() {
    if (args.contains("--no-rooms-live")) return;
    callGuest = std::make_shared<ArtistCallGuest>(guest, lifetime_.guard([this] { callSessionOver("join given up"); }));
    contacts = std::make_unique<AppContacts>(AppContacts::Wiring{
        .session = account->session(),
        .callGuest = callGuest,
        .guestRoom = guestRoom->guest.get(),
        .appActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        .log = log,
    });
}

void AppSession::callSessionOver(const QString& reason) {
    if (contacts) contacts->screen().sessionOver(reason);
}

} // namespace zv
