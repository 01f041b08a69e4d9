#pragma once

#include "services/account/account_config.h"
#include "services/contacts/call_keys.h"
#include "services/contacts/contacts.h"
#include "services/contacts/link_cards.h"
#include "standins/service/contacts_routes.h"
#include "support/rooms/room_service_fixture.h"

#include <gmock/gmock.h>

#include <ctime>

namespace zv::test {

/// The stand-in service with contacts and rooms, a producer and an artist who are both signed in, and for
/// each a contacts service over its own keyring. The services wait on `clock`; the network keeps real time.
class ContactsFixture : public RoomServiceFixture {
protected:
    struct Side {
        QString id;
        QString name;
        ZVAccountSession* account = nullptr;
        std::unique_ptr<ZVAccountSession> ownAccount;
        std::shared_ptr<ZVMemorySecureStore> keyring = std::make_shared<ZVMemorySecureStore>();
        std::shared_ptr<ZVCallKeys> keys;
        std::unique_ptr<ZVContacts> contacts;
        std::vector<ZVContactsEvent> events;
        QStringList lines;
    };

    static constexpr const char* kArtistEmail = "artist@example.test";

    [[nodiscard]] bool startContacts() {
        if (!startService()) return false;
        // Cards are pinned by the service's dates of shared sessions, which follow the real calendar.
        clock.setDate(static_cast<double>(std::time(nullptr)));
        routes = &service->add<standin::ContactsRoutes>(service->accounts);
        producer.id = service->accounts.account("producer@example.test")->id;
        producer.name = "Producer";
        producer.account = account.get();
        artist.id = service->accounts.addAccount(kArtistEmail, "a long enough password", "Artist");
        artist.name = "Artist";
        artist.ownAccount =
            ZVAccountConfig::makeSession(ZVAppKind::artist, ZVAccountConfig::baseURL(), HttpSession(),
                                         std::make_shared<ZVMemorySecureStore>(), [](const QString&) {});
        await(artist.ownAccount->login(kArtistEmail, "a long enough password"));
        artist.account = artist.ownAccount.get();
        return true;
    }

    /// What a launch of the application builds; a second call is a restart over the same keyring.
    void launch(Side& side) {
        side.contacts.reset();
        side.keys = std::make_shared<ZVCallKeys>(
            side.keyring,
            [&side] { return side.account->user() ? std::optional(side.account->user()->id) : std::nullopt; },
            [&side] { return "device-of-" + side.name; }, QStringList{Service::kHub}, [this] { return clock.now(); },
            [&side](const QString& line) { side.lines << line; });
        auto transport = std::make_shared<ZVContactsURLTransport>(
            ZVApiRoute::fixed(ZVAccountConfig::baseURL(), HttpSession()), HttpSession(),
            [&side](const QString& line) { side.lines << line; });
        side.contacts = std::make_unique<ZVContacts>(*side.account, transport, side.keyring, side.keys, clock,
                                                     [&side](const QString& line) { side.lines << line; });
        side.contacts->addObserver([&side](const ZVContactsEvent& event) { side.events.push_back(event); });
        side.contacts->start();
    }

    [[nodiscard]] static bool online(const Side& side) {
        return spinUntil([&] { return side.contacts->connection() == ZVPresenceConnection::online(); });
    }

    /// Both sides online, and pinned to each other by a shared link session. False when the service cannot run
    /// here, or when getting there failed the test.
    [[nodiscard]] bool startPinnedPair() {
        if (!startContacts()) return false;
        launch(artist);
        launch(producer);
        EXPECT_TRUE(online(artist) && online(producer));
        if (HasFailure()) return false;
        shareLinkSession();
        return !HasFailure();
    }

    /// A link session in a room of the producer, in which both exchange their key cards.
    void shareLinkSession() {
        const auto host = openRoom();
        host->setAdmitsSealedGuests(true);
        const auto hostCards = producer.contacts->linkCards(std::make_shared<ZVRoomCardRoom>(*host));
        const auto guest = makeGuest();
        guest->nameSecret = [this] { return secret; };
        const auto guestCards = artist.contacts->linkCards(std::make_shared<ZVRoomCardRoom>(*guest));
        await(guest->joinLink(inviteLink(*host), "Artist"));
        ASSERT_TRUE(spinUntil([&] { return guest->phase() == ZVRoomPhase::admitted; }));
        ASSERT_TRUE(spinUntil([&] { return artist.keys->canCall(producer.id) && producer.keys->canCall(artist.id); }))
            << artist.lines.join('\n').toStdString();
    }

    template <class Event>
    [[nodiscard]] static std::vector<Event> eventsOf(const Side& side) {
        std::vector<Event> found;
        for (const auto& event : side.events)
            if (const auto* wanted = std::get_if<Event>(&event)) found.push_back(*wanted);
        return found;
    }

    /// Moves the manual clock on a second at a time, letting the network answer in between, until
    /// `condition` holds; false when it did not within `seconds`. Each second waits up to `patience` of real
    /// time for the condition, which is what an answer that needs a new connection must be given on a busy machine.
    [[nodiscard]] bool passTimeUntil(double seconds, const std::function<bool()>& condition,
                                     std::chrono::milliseconds patience = std::chrono::milliseconds(15)) {
        for (double passed = 0; passed < seconds; ++passed) {
            if (condition()) return true;
            clock.advance(1);
            (void)spinUntil(condition, patience);
        }
        return condition();
    }

    standin::ContactsRoutes* routes = nullptr;
    Side producer;
    Side artist;
};

} // namespace zv::test
