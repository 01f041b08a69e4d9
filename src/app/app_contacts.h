#pragma once

/// The contacts and calls of the running application: the service over the account session, its screen
/// model, the call sounds, the call notifications and the key-card exchange of the room that the performer
/// joins as a guest. AppSession makes one at start-up unless "--no-rooms-live" is given, and keeps it for the
/// life of the process. Main thread.

#include "services/contacts/link_cards.h"
#include "ui/kit/contacts/call_notifier.h"
#include "ui/kit/contacts/contacts_live.h"

#include <QDBusConnection>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class ZVRoomCore;

class AppContacts {
public:
    struct Wiring {
        ZVAccountSession& session;
        /// Joins the room of an accepted call through the application's guest join.
        std::shared_ptr<ZVCallRoomGuest> callGuest;
        /// The room of the guest join, in which key cards are exchanged and whose sessions are followed.
        ZVRoomCore* guestRoom = nullptr;
        std::function<bool()> appActive = [] { return false; };
        LogLine log;
        /// For tests: what the service takes from the system, the sound player and the notifications' bus.
        ZVContactsLive::Parts parts = {};
        std::shared_ptr<ZVSoundPlayer> player = {};
        std::optional<QDBusConnection> bus = std::nullopt;
    };

    explicit AppContacts(Wiring wiring);
    ~AppContacts();

    [[nodiscard]] ZVContactsScreen& screen() const { return *screen_; }
    [[nodiscard]] ZVContacts& contacts() const { return live_->contacts(); }
    [[nodiscard]] ZVCallNotifier& notifier() const { return *notifier_; }

    /// Hands the banner to the notifier; after every service event, and whenever the banner changes.
    void syncNotifications();

private:
    std::function<bool()> appActive_;
    std::unique_ptr<ZVContactsLive> live_;
    std::shared_ptr<ZVContactsScreen> screen_;
    std::unique_ptr<ZVCallNotifier> notifier_;
    std::shared_ptr<ZVRoomCardRoom> cardRoom_;
    std::unique_ptr<ZVLinkCards> cards_;
    std::unique_ptr<QObject> owner_;
};

} // namespace zv
