// The stand-in producer calls the performer and is called by it, after a session in its room.

#include "services/account/account_config.h"
#include "services/contacts/call_keys.h"
#include "services/contacts/contacts.h"
#include "services/contacts/link_cards.h"
#include "services/room/url_transport.h"
#include "standins/studio/studio.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv::test {
namespace {

using standin::Service;

/// The performer's contacts service, over the system clock.
struct Performer {
    explicit Performer(standin::StudioService& service) {
        id = service.accounts.addAccount("performer@example.test", "a long enough password", "Performer");
        account = ZVAccountConfig::makeSession(ZVAppKind::artist, ZVAccountConfig::baseURL(), HttpSession(),
                                               std::make_shared<ZVMemorySecureStore>(), [](const QString&) {});
        await(account->login("performer@example.test", "a long enough password"));
        keys = std::make_shared<ZVCallKeys>(
            keyring, [this] { return std::optional(id); }, [] { return QString("performer-device"); },
            QStringList{Service::kHub}, [] { return systemClock().now(); }, [](const QString&) {});
        contacts = std::make_unique<ZVContacts>(
            *account, std::make_shared<ZVContactsURLTransport>(ZVAccountConfig::baseURL(), HttpSession(), nullptr),
            keyring, keys, systemClock(), [this](const QString& line) { lines << line; });
        contacts->addObserver([this](const ZVContactsEvent& event) {
            if (const auto* joined = std::get_if<contacts_event::Joined>(&event)) this->joined << joined->callID;
        });
        contacts->start();
    }

    [[nodiscard]] std::shared_ptr<ZVRoomGuest> guest(const QByteArray& secret) {
        auto made = std::make_shared<ZVRoomGuest>(roomTransport, std::make_shared<ZVMemorySecureStore>(), systemClock(),
                                                  [](const QString&) {});
        made->nameSecret = [secret] { return secret; };
        return made;
    }

    QString id;
    std::unique_ptr<ZVAccountSession> account;
    std::shared_ptr<ZVMemorySecureStore> keyring = std::make_shared<ZVMemorySecureStore>();
    std::shared_ptr<ZVCallKeys> keys;
    std::unique_ptr<ZVContacts> contacts;
    UserDefaults defaults;
    std::shared_ptr<ZVRoomTransport> roomTransport = std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults));
    QStringList joined;
    QStringList lines;
};

TEST(StudioCalls, TheStandInProducerCallsAndIsCalledAfterASessionInItsRoom) {
    if (!inOwnNamespaces(Service::hosts())) return;
    standin::StudioService service;
    standin::Studio studio(service, {.way = standin::StudioOptions::Way::room, .contacts = true});
    Performer performer(service);
    ASSERT_TRUE(spinUntil([&] { return performer.contacts->connection() == ZVPresenceConnection::online(); }));

    const auto linkRoom = performer.guest(studio.roomKey());
    const auto cards = performer.contacts->linkCards(std::make_shared<ZVRoomCardRoom>(*linkRoom));
    await(linkRoom->joinLink(studio.inviteLink(), "Performer"));
    ASSERT_TRUE(spinUntil([&] {
        return performer.keys->canCall(studio.accountID()) && studio.contacts().sealer().canCall(performer.id);
    })) << performer.lines.join('\n').toStdString();
    linkRoom->forget();

    const auto callRoom = performer.guest(QByteArray());
    await(
        performer.contacts->callHosted(studio.accountID(), std::make_shared<ZVRoomCallGuest>(*callRoom), "Performer"));
    studio.acceptCall();
    ASSERT_TRUE(spinUntil([&] { return performer.joined.size() == 1; })) << performer.lines.join('\n').toStdString();
    ASSERT_TRUE(spinUntil([&] { return callRoom->phase() == ZVRoomPhase::admitted; }));
    performer.contacts->sessionOver("конец");
    ASSERT_TRUE(spinUntil([&] { return !studio.contacts().activeCallID(); }));

    studio.call(performer.id);
    ASSERT_TRUE(spinUntil([&] { return performer.contacts->incoming().size() == 1; }));
    const auto answerRoom = performer.guest(QByteArray());
    await(performer.contacts->accept(performer.contacts->incoming()[0].callID,
                                     std::make_shared<ZVRoomCallGuest>(*answerRoom), "Performer"));
    ASSERT_TRUE(spinUntil([&] { return answerRoom->phase() == ZVRoomPhase::admitted; }));
    EXPECT_EQ(performer.joined.size(), 2);
    EXPECT_FALSE(service.allItSaw().contains(ZVRoomSecret::hex(studio.roomKey()).toUtf8()));
}

} // namespace
} // namespace zv::test
